/*
 * Checks how a boot sector turns into a volume layout and how the boot sector view draws it and
 * reacts to keys. The first two tests build sectors from a handful of geometry fields and compare
 * LayoutOf with sums worked out by hand, without a program running. The others share a fixture
 * that puts such sectors on a test disk, opens the view through its menu keys and reads the last
 * screen drawn. They also look at the layout the view leaves in the program, since a FAT drawing
 * records one and an NTFS drawing does not.
 */
#include "editor/views/boot_sector_view.h"

#include <gtest/gtest.h>

#include "editor/sector_transfer.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"
#include "fs/boot_sector_fields.h"
#include "fs/volume_layout.h"

namespace glim2::test {
namespace {

// The fields a layout is computed from, in the order the case tables list them. All are 32 bits
// wide, so the wrapping case can pass 0xFFFFFFFF as the FAT size.
struct Geometry {
  std::uint32_t bytesPerSector, sectorsPerCluster, reserved, fats, rootEntries, perFat16, perFat32;
};

// Builds a FAT boot sector that holds only the geometry, the OEM name and the 55h AAh signature;
// everything else stays 0. That includes both total sector counts, so a test that needs a size
// must add it afterwards.
Sector BootBytes(const Geometry& g) {
  Sector b{};
  b[0] = 0xEB;
  PutText(b.data(), boot::kOemName, "MSWIN4.1");
  PutFields(b.data(), {{boot::kBytesPerSector, g.bytesPerSector},
                       {boot::kSectorsPerCluster, g.sectorsPerCluster},
                       {boot::kReservedSectors, g.reserved},
                       {boot::kNumberOfFats, g.fats},
                       {boot::kRootEntries, g.rootEntries},
                       {boot::kSectorsPerFat16, g.perFat16}});
  // Written only for FAT32: in a FAT12/16 sector the same bytes belong to the extended fields,
  // such as the signature and serial number. A zero 16-bit count is also what makes
  // ChooseVolumeKind answer FAT32.
  if (g.perFat16 == 0) PutFields(b.data(), {{boot::kSectorsPerFat32, g.perFat32}});
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

TEST(VolumeLayout, FromBootSectorFields) {
  struct Case {
    const char* what;
    Geometry g;
    std::int32_t s;
    VolumeKind kind;
    std::int32_t fatStart, fatEnd, clusterBase;
  };
  // The FAT16 row: the first FAT begins at 1000 + 1 = 1001, two FATs of 256 end at 1513, and 512
  // entries of 32 bytes take 32 sectors. Clusters count from 2, so the base lies two clusters
  // before the data: 1513 + 32 - 2 x 4 = 1537. In the third row 225 entries are 7200 bytes, which
  // round down to 14 sectors. In the last, 255 x 0xFFFFFFFF wraps to -255, so fatEnd falls below
  // fatStart.
  const Case cases[] = {
      {"FAT16, 32 root sectors", {512, 4, 1, 2, 512, 256, 0}, 1000, kFat1216, 1001, 1513, 1537},
      {"FAT32", {512, 8, 32, 2, 0, 0, 400}, 1000, kFat32, 1032, 1832, 1816},
      {"225 root entries count 14 sectors", {512, 1, 1, 2, 225, 9, 0}, 0, kFat1216, 1, 19, 31},
      {"bytes per sector 0 counts no root", {0, 1, 1, 2, 512, 9, 0}, 0, kFat1216, 1, 19, 17},
      {"sums wrap in 32 bits",
       {512, 128, 0xFFFF, 255, 0, 0, 0xFFFFFFFF},
       0x7FFFFFF0,
       kFat32,
       static_cast<std::int32_t>(0x8000FFEFu),
       static_cast<std::int32_t>(0x8000FFEFu - 255u),
       static_cast<std::int32_t>(0x8000FFEFu - 255u - 256u)},
  };
  for (const Case& c : cases) {
    Sector b = BootBytes(c.g);
    EXPECT_EQ(ChooseVolumeKind(b), c.kind) << c.what;
    VolumeLayout l = LayoutOf(b, c.kind, c.s);
    EXPECT_EQ(l.kind, c.kind) << c.what;
    EXPECT_EQ(l.bootSector, c.s) << c.what;
    EXPECT_EQ(l.fatStart, c.fatStart) << c.what;
    EXPECT_EQ(l.fatEnd, c.fatEnd) << c.what;
    EXPECT_EQ(l.clusterBase, c.clusterBase) << c.what;
    EXPECT_EQ(l.sectorsPerCluster, c.g.sectorsPerCluster) << c.what;
  }
  // Cluster 2 begins the data area.
  VolumeLayout fat16 = LayoutOf(BootBytes(cases[0].g), kFat1216, 1000);
  // 1537 + 2 x 4 = 1545, the sector right after the 32 root directory sectors that start at 1513.
  EXPECT_EQ(ClusterFirstSector(fat16, 2), 1545);
}

// A volume of 1024-, 2048- or 4096-byte sectors counts in its own sectors:
// in the layout every count becomes 2, 4 or 8 of the drive's 512-byte ones.
// Any other size counts as 512, as before such volumes.
TEST(VolumeLayout, TheVolumesOwnSectorsBecomeTheDrives) {
  struct Case {
    Geometry g;
    VolumeKind kind;
    std::int32_t fatStart, fatEnd, clusterBase;
    // The sector fields here are in 512-byte units, while clusterCount needs no scaling. For the
    // 2048-byte row, one reserved sector becomes 4, the FATs end at 4 + 2 x 16 x 4 = 132, and the
    // root's 8 sectors become 32, so the base is 132 + 32 - 2 x 8 = 148. Its clusters are (38400 -
    // 1 - 32 - 8) / 2, rounded down to 19179. The 3000-byte row is not scaled, yet its root is
    // still divided by 3000: 16384 / 3000 gives 5 sectors, and 68 + 5 - 2 x 4 = 65.
    std::uint32_t sectorsPerCluster, clusterCount;
    std::uint64_t volumeSectors;
  };
  // 76800 sectors of 4096 bytes: mkfs.fat -F 32 -S 4096 -s 1 on 300 MiB,
  // whose root directory fsstat puts at its sector 182 (drive sector 1456).
  const Case cases[] = {
      {{4096, 1, 32, 2, 0, 0, 75}, kFat32, 256, 1456, 1440, 8, 76618, 614400},
      {{2048, 2, 1, 2, 512, 16, 0}, kFat1216, 4, 132, 148, 8, 19179, 153600},
      {{1024, 4, 4, 2, 512, 32, 0}, kFat1216, 8, 136, 152, 8, 9579, 76800},
      {{3000, 4, 4, 2, 512, 32, 0}, kFat1216, 4, 68, 65, 4, 9581, 38400},
  };
  for (const Case& c : cases) {
    Sector b = BootBytes(c.g);
    // The 16-bit total is still 0 from BootBytes, so the 32-bit one counts.
    PutFields(b.data(), {{boot::kTotalSectors32, c.kind == kFat32 ? 76800u : 38400u}});
    VolumeLayout l = LayoutOf(b, c.kind, 0);
    EXPECT_EQ(l.fatStart, c.fatStart) << c.g.bytesPerSector;
    EXPECT_EQ(l.fatEnd, c.fatEnd) << c.g.bytesPerSector;
    EXPECT_EQ(l.clusterBase, c.clusterBase) << c.g.bytesPerSector;
    EXPECT_EQ(l.sectorsPerCluster, c.sectorsPerCluster) << c.g.bytesPerSector;
    EXPECT_EQ(l.clusterCount, c.clusterCount) << c.g.bytesPerSector;
    EXPECT_EQ(VolumeSectors(b), c.volumeSectors) << c.g.bytesPerSector;
    // The volume starts at sector 0, so its last sector is its length in drive sectors less one.
    EXPECT_EQ(DrawnVolumeOf(l, b).lastSector, static_cast<SectorNumber>(c.volumeSectors) - 1) << c.g.bytesPerSector;
    // The view shows the fields as they stand.
    EXPECT_EQ(FatTotalSectors(b), c.kind == kFat32 ? 76800u : 38400u) << c.g.bytesPerSector;
  }
}

struct BootFixture : ::testing::Test {
  // A drive of 4000 sectors, the 00000FA0 in the screen header. Sectors and jump targets must stay
  // below it unless a refusal is wanted.
  Harness h{4000};
  // Call it before Open, which reads the sector from the disk.
  void Place(std::int32_t sector, const Sector& bytes) {
    std::copy(bytes.begin(), bytes.end(), h.disk.Sector(sector));
  }
  // Reads the sector, picks the view with F9 and '2', then plays the given keys. Start-up is
  // skipped once h.original is filled, so one test can open several sectors and keep the program's
  // layout between them. The screens seen are cleared after the read, so LastScreen and the screen
  // count cover this call alone.
  void Open(std::int32_t sector, std::initializer_list<KeyCode> keys) {
    if (h.original.empty()) h.StartUp();
    ReadSector(h.program, sector, true);
    h.console.seen.clear();
    h.console.Press(kF9).Press('2');
    RunKeys(h, keys);
  }
  // Looks the label up on the last screen; an absent label gives "<missing>", which tests use to
  // prove that a line is not drawn.
  std::string Value(std::string_view label) { return LabelValue(LastScreen(h), label); }
};

TEST_F(BootFixture, Fat16ScreenFieldByField) {
  Sector b = BootBytes({512, 4, 1, 2, 512, 256, 0});
  // A zero 16-bit total makes the view show the 32-bit one. That total and the hidden sectors have
  // the top bit set, so a signed reading would print them as negative numbers.
  PutFields(b.data(), {{boot::kTotalSectors16, 0},
                       {boot::kTotalSectors32, 0x80000001u},
                       {boot::kMedia, 0xF8},
                       {boot::kSectorsPerTrack, 63},
                       {boot::kHeads, 255},
                       {boot::kHiddenSectors, 0x80000000u},
                       {boot::kExtSignature16, 0x29},
                       {boot::kSerial16, 0x1234ABCD}});
  PutText(b.data(), boot::kLabel16, "NO NAME    ");
  PutText(b.data(), boot::kFsType16, "FAT16   ");
  Place(1000, b);
  Open(1000, {});
  const ScreenModel& s = LastScreen(h);
  const char* expected[] = {
      "─FAT12/16────────────────B─O─O─T──────────────────────",
      "    OEM-имя и версия системы: \"MSWIN4.1\"",
      "              Байт в секторе: 512",
      "         Секторов в кластере: 4",
      "          Резервных секторов: 1",
      "                   Число FAT: 2",
      "  Число элементов оглавления: 512",
      "        Общее число секторов: 2147483649",
      "               ID-дискрептор: F8",
      "              Секторов в FAT: 256",
      "         Секторов на дорожке: 63",
      "               Число головок: 255",
      "            Скрытых секторов: 2147483648",
      "",
      "       Расширенная сигнатура: 29",
      "              Серийный номер: 1234ABCD",
      "                 Имя раздела: \"NO NAME    \"",
      "            Файловая система: \"FAT16   \"",
  };
  EXPECT_TRUE(RowBegins(s, 1, " Сектор: 000003E8 из 00000FA0"));
  // The kind name is written over the rule from column 2.
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(ShownRow(s, row), expected[row - 2]) << "row " << row;
  EXPECT_EQ(ShownRow(s, 20), "");
  EXPECT_EQ(ShownLayout(h.program).clusterBase, 1537);
}

TEST_F(BootFixture, Fat32AndNtfsScreens) {
  Sector b = BootBytes({512, 8, 32, 2, 0, 0, 400});
  PutFields(b.data(), {{boot::kTotalSectors16, 1234},
                       {boot::kTotalSectors32, 99999},
                       {boot::kExtFlags32, 0x0080},
                       {boot::kFsVersion32, 0x0100},
                       {boot::kRootCluster32, 2},
                       {boot::kFsInfoSector32, 1},
                       {boot::kBackupBootSector32, 6},
                       {boot::kExtSignature32, 0x29},
                       {boot::kSerial32, 0xDEADBEEF}});
  PutText(b.data(), boot::kLabel32, "VOLUME32   ");
  PutText(b.data(), boot::kFsType32, "FAT32   ");
  Place(1000, b);
  Open(1000, {});
  const ScreenModel& s = LastScreen(h);
  EXPECT_TRUE(RowBegins(s, 2, "─FAT32──")) << ShownRow(s, 2);
  EXPECT_EQ(Value("Общее число секторов: "), "1234");  // the short total wins when it is not 0
  EXPECT_EQ(Value("Секторов в FAT: "), "400");
  EXPECT_EQ(Value("Число элементов оглавления: "), "<missing>");
  EXPECT_EQ(Value("Расширенные флаги: "), "0080");
  EXPECT_EQ(Value("Версия файловой системы: "), "0100");
  EXPECT_EQ(Value("Номер кластера корн.оглавл.: "), "2");
  EXPECT_EQ(Value("Номер сектора FSInfo: "), "1");
  EXPECT_EQ(Value("Номер сектора резервного BS: "), "6");
  EXPECT_EQ(Value("Серийный номер: "), "DEADBEEF");
  EXPECT_EQ(Value("Имя раздела: "), "\"VOLUME32   \"");
  EXPECT_EQ(Value("Файловая система: "), "\"FAT32   \"");
  EXPECT_EQ(ShownRow(s, 23), "            Файловая система: \"FAT32   \"");

  Sector n{};
  n[0] = 0xEB;
  PutText(n.data(), boot::kOemName, "NTFS    ");
  // The reserved count of 7 is filled in although the NTFS rows expected below have no line for
  // it.
  PutFields(n.data(), {{boot::kBytesPerSector, 512},
                       {boot::kSectorsPerCluster, 8},
                       {boot::kMedia, 0xF8},
                       {boot::kSectorsPerTrack, 63},
                       {boot::kHeads, 16},
                       {boot::kReservedSectors, 7}});
  Place(2000, n);
  // A copy of what the FAT32 drawing recorded, to compare after the NTFS sector is drawn.
  VolumeLayout before = ShownLayout(h.program);
  Open(2000, {});
  const char* ntfs[] = {
      "─NTFS────────────────────B─O─O─T──────────────────────",
      "    OEM-имя и версия системы: \"NTFS    \"",
      "              Байт в секторе: 512",
      "         Секторов в кластере: 8",
      "               ID-дискрептор: F8",
      "         Секторов на дорожке: 63",
      "               Число головок: 16",
      "",
  };
  for (int row = 2; row <= 9; ++row) EXPECT_EQ(ShownRow(LastScreen(h), row), ntfs[row - 2]) << row;
  EXPECT_EQ(ShownLayout(h.program).fatStart, before.fatStart) << "an NTFS drawing records nothing";
  EXPECT_EQ(ShownLayout(h.program).bootSector, 1000);
}

TEST_F(BootFixture, UpDownAndTabChangeTheReadingAndEveryFatDrawingRecords) {
  Sector n{};
  PutText(n.data(), boot::kOemName, "NTFS    ");
  // Both FAT sizes are filled in, so the recorded end tells which reading was drawn: 500 + 3 + 2 x
  // 9 = 521 for FAT12/16 and 500 + 3 + 2 x 100 = 703 for FAT32.
  PutFields(n.data(), {{boot::kSectorsPerFat16, 9},
                       {boot::kReservedSectors, 3},
                       {boot::kNumberOfFats, 2},
                       {boot::kSectorsPerFat32, 100},
                       {boot::kSectorsPerCluster, 1}});
  Place(500, n);
  struct Case {
    std::initializer_list<KeyCode> keys;
    const char* rule;
    VolumeKind recorded;
    std::int32_t fatEnd;
  };
  // The view opens as NTFS because of the name at 03h. Up goes to FAT32 and then FAT12/16, Tab
  // goes back the other way, and neither end wraps: a third Up stays on FAT12/16, and Down or Tab
  // stays on NTFS.
  const Case cases[] = {
      {{}, "─NTFS", kNoVolume, -1},
      {{kDown, kTab}, "─NTFS", kNoVolume, -1},
      {{kUp}, "─FAT32", kFat32, 703},
      {{kUp, kUp, kUp}, "─FAT12/16", kFat1216, 521},
      {{kUp, kUp, kTab}, "─FAT32", kFat32, 703},
      {{kUp, 'H', 172, 'P', 180}, "─FAT32", kFat32, 703},  // typed characters change nothing
  };
  for (const Case& c : cases) {
    // The program lives on through the loop, so the layout of the previous case must be cleared;
    // otherwise the NTFS cases could not show that nothing was recorded.
    SetUpLayout(h.program, VolumeLayout{});
    Open(500, c.keys);
    EXPECT_TRUE(RowBegins(LastScreen(h), 2, c.rule)) << ShownRow(LastScreen(h), 2);
    EXPECT_EQ(ShownLayout(h.program).kind, c.recorded) << c.rule;
    EXPECT_EQ(ShownLayout(h.program).fatEnd, c.fatEnd) << c.rule;
  }
}

TEST_F(BootFixture, EnterAndCtrlEnterJumpPastAndToTheFats) {
  Place(1000, BootBytes({512, 4, 1, 2, 512, 256, 0}));
  Open(1000, {kEnter});
  // Enter goes to the end of the FATs, 1001 + 2 x 256, which on this FAT16 volume is the root
  // directory.
  EXPECT_EQ(h.program.viewer.currentSector, 1513);
  EXPECT_EQ(LabelValue(LastScreen(h), "Байт в секторе: "), "<missing>") << "sector screen";
  Open(1000, {kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 1001);
  // With a plus sign F5 counts from the current sector, 1000 + 5; the plain 7 further down is an
  // absolute sector number.
  Open(1000, {kF5, '+', '5', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 1005);
  // Backspace in the view returns to 1000; its read works, so the loop analyses it: the view again.
  ReadSector(h.program, 1000, true);
  Open(1513, {kBackspace});
  EXPECT_EQ(h.program.viewer.currentSector, 1000);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─FAT12/16")) << ShownRow(LastScreen(h), 2);

  // NTFS: Enter and Ctrl-Enter only redraw; F5 works.
  Sector n = BootBytes({512, 8, 0, 0, 0, 0, 0});
  PutText(n.data(), boot::kOemName, "NTFS    ");
  Place(2000, n);
  Open(2000, {kEnter, kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 2000);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─NTFS"));
  Open(2000, {kF5, '7', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 7);
}

TEST_F(BootFixture, ARefusedJumpAnalysesTheUnchangedSector) {
  // FATs that end beyond the drive: Enter is refused and the view reopens.
  Place(1000, BootBytes({512, 4, 1, 2, 512, 30000, 0}));
  // The FATs would end at 1001 + 2 x 30000 = 61001, far past the 4000 sectors of the drive.
  Open(1000, {kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 1000);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─FAT12/16"));
  EXPECT_EQ(h.console.seen.size(), 4u);  // sector screen, menu, view, view again
}

TEST_F(BootFixture, ControlBytesInTextsShowAsGlyphsAndNeverActOnTheConsole) {
  Sector b = BootBytes({512, 4, 1, 2, 512, 256, 0});
  // Bell, backspace, line feed, carriage return and tab stand between printable letters. The first
  // four must come out as dots and the tab as a circle, so the name keeps its eight columns.
  const char oem[] = {'A', 7, 8, 10, 13, 9, 'Z', 'Q'};
  std::copy(std::begin(oem), std::end(oem), b.begin() + boot::kOemName.offset);
  Place(1000, b);
  Open(1000, {});
  EXPECT_EQ(LastScreen(h).bells, 0);
  EXPECT_EQ(LabelValue(LastScreen(h), "OEM-имя и версия системы: "), "\"A....○ZQ\"");
  // The next field still stands on its own row, so the line feed in the name moved nothing.
  EXPECT_EQ(ShownRow(LastScreen(h), 4), "              Байт в секторе: 512");
}

}  // namespace
}  // namespace glim2::test
