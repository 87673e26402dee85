// exFAT directory sectors and boot sectors built field by field, for what
// real images seldom hold: characters code page 866 lacks, unknown and
// deleted entries, sets cut short, impossible shifts; and what each FAT value
// means on every kind of volume.
#include <gtest/gtest.h>

#include "base/cp866.h"
#include "editor/sector_transfer.h"
#include "editor/views/fat_table_view.h"
#include "fs/exfat_fields.h"
#include "fs/fat_entries.h"
#include "fs/volume_layout.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

// Lies between the fixture's FAT, sectors 10 to 19, and its first cluster at sector 100.
constexpr std::int64_t kDirSector = 40;

// Entry `entry` of the sector: its type, then bytes from offset 1.
void PutEntry(std::uint8_t* sector, int entry, std::uint8_t type,
              std::initializer_list<std::pair<Field, std::uint32_t>> fields = {}) {
  // Entries are 32 bytes, so a 512-byte sector holds numbers 0 to 15; nothing here checks the
  // number.
  std::uint8_t* e = sector + 32 * entry;
  e[0] = type;
  PutFields(e, fields);
}

void PutName(std::uint8_t* sector, int entry, std::u16string_view name) {
  PutEntry(sector, entry, exfat::kFileName);
  // A name entry has room for 15 UTF-16 units from offset 2, the last one at bytes 30 and 31.
  // Further units are dropped, so longer names must be split by the caller.
  for (std::size_t i = 0; i < name.size() && i < 15; ++i)
    PutFields(sector + 32 * entry, {{{static_cast<std::uint16_t>(2 + 2 * i), 2}, name[i]}});
}

// A file set of `names` name entries: file, stream extension, names.
void PutFile(std::uint8_t* sector, int entry, std::u16string_view name, std::uint32_t cluster,
             std::uint32_t length, bool deleted = false, std::uint8_t secondaries = 0) {
  // Rounds up: 15 units need one name entry, 16 need two, and an empty name needs none.
  int names = static_cast<int>((name.size() + 14) / 15);
  // Deletion clears only the in-use bit of each type byte; the fields stay, which is why a deleted
  // set can still be shown with its name and size. A nonzero `secondaries` replaces the true
  // count, to build sets that promise more entries than they have.
  std::uint8_t inUse = deleted ? 0 : exfat::kInUse;
  PutEntry(sector, entry, static_cast<std::uint8_t>((exfat::kFile & ~exfat::kInUse) | inUse),
           {{exfat::kSecondaryCount, secondaries ? secondaries : 1 + names},
            {exfat::kFileAttributes, 0x20},
            {exfat::kLastModifiedTimestamp,
             (46u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u}});
  // The 29 in the timestamp counts two-second units, 58 s. With these 150 hundredths the time is
  // 59.5 s, and the view drops the fraction.
  sector[32 * entry + 0x15] = 150;  // 1.5 s more: 59 seconds
  if (entry + 1 < 16)
    PutEntry(sector, entry + 1, static_cast<std::uint8_t>((exfat::kStreamExtension & ~exfat::kInUse) | inUse),
             {{exfat::kGeneralSecondaryFlags, 0x01},
              {exfat::kNameLength, static_cast<std::uint32_t>(name.size())},
              {exfat::kFirstCluster, cluster},
              {{0x18, 4}, length}});
  // Entries beyond number 15 are not written, so a set started at 15 leaves just its file entry,
  // and the test places the rest in the next sector itself.
  for (int k = 0; k < names && entry + 2 + k < 16; ++k) {
    PutName(sector, entry + 2 + k, name.substr(static_cast<std::size_t>(15 * k)));
    // Must follow PutName, which writes the type with the in-use bit set.
    sector[32 * (entry + 2 + k)] = static_cast<std::uint8_t>((exfat::kFileName & ~exfat::kInUse) | inUse);
  }
}

struct ExFatSectorFixture : ::testing::Test {
  Harness h{200};
  void SetUp() override {
    h.StartUp();
    // An exFAT layout: FAT at 10, cluster 2 at sector 100, one sector a cluster.
    VolumeLayout layout = {kExFat, 0, 10, 98, 20, 1};
    layout.fatSectors = 10;
    layout.clusterCount = 98;
    SetUpLayout(h.program, layout);
  }
  const ScreenModel& Open(std::initializer_list<KeyCode> keys) {
    ReadSector(h.program, kDirSector, true);
    h.console.Press(kF9).Press('4');
    RunKeys(h, keys);
    return LastScreen(h);
  }
  std::uint8_t* Dir() { return h.disk.Sector(kDirSector); }
};

TEST_F(ExFatSectorFixture, RowsForEveryKindOfSetUpToTheEndMark) {
  std::uint8_t* d = Dir();
  PutEntry(d, 0, exfat::kVolumeLabel,
           {{exfat::kCharacterCount, 4}, {{2, 2}, u'Д'}, {{4, 2}, u'и'}, {{6, 2}, u'с'}, {{8, 2}, u'к'}});
  PutEntry(d, 1, exfat::kAllocationBitmap, {{exfat::kFirstCluster, 2}, {{0x18, 4}, 960}});
  PutEntry(d, 2, exfat::kUpcaseTable, {{exfat::kFirstCluster, 3}, {{0x18, 4}, 5836}});
  PutEntry(d, 3, 0xA0, {{exfat::kSecondaryCount, 0}});  // a volume GUID: a type the view does not name
  // Characters the code page lacks, a pair of surrogates, a control code.
  PutFile(d, 4, u"caf\u00E9 \U0001F600 \u0007x", 5, 10);
  PutFile(d, 7, u"старый", 6, 20, true);
  // Two secondaries promised, one present: the next primary begins a set of its own.
  PutFile(d, 10, u"короткий", 7, 30, false, 3);
  // 00h ends the list even with entries behind it.
  PutFile(d, 13, u"ok", 8, 40);
  // Only the type byte changes: the stream and name entries at 14 and 15 stay well formed, so a
  // reader that skipped over the 00h would show something.
  d[32 * 13] = exfat::kEndOfDirectory;
  const ScreenModel& s = Open({});
  // The list starts at screen row 4 and gives one row to a set, not to an entry: entries 0 to 3
  // take rows 4 to 7, and entries 4 to 6 share row 8.
  EXPECT_TRUE(RowBegins(s, 4, " > <Метка: Диск>")) << ShownRow(s, 4);
  EXPECT_EQ(ShownRow(s, 5), "   <Битовая карта>                        960          2");
  EXPECT_EQ(ShownRow(s, 6), "   <Таблица регистра>                    5836          3");
  EXPECT_EQ(ShownRow(s, 7), "   <Тип A0h>");
  // The surrogate pair yields one question mark, not two, so the ten UTF-16 units show as nine
  // characters.
  EXPECT_EQ(ShownRow(s, 8),
            "   \"caf? ? ?x\"            -----a--         10          5  - 31.12.2026 23:59:59");
  EXPECT_EQ(ShownRow(s, 9),
            "  *\"старый\"               -----a--         20          6  - 31.12.2026 23:59:59");
  EXPECT_TRUE(RowBegins(s, 10, "   \"короткий\"")) << ShownRow(s, 10);
  EXPECT_EQ(ShownRow(s, 11), "") << "the entry of type 00h ends the list";
  EXPECT_EQ(s.bells, 0);
}

// A name of 255 characters: 18 secondaries, which from entry 15 on fill the
// next sector and two entries of the one after. The row and F2 read them all,
// from the set's first sector and from the rest of it two sectors on.
TEST_F(ExFatSectorFixture, ALongestNameSetIsReadOverThreeSectors) {
  std::u16string name(242, u'x');
  name += u"конец_255.txt";
  for (int k = 0; k < 5; ++k) PutFile(Dir(), 3 * k, u"abc", 20 + static_cast<std::uint32_t>(k), 1);
  PutFile(Dir(), 15, name, 9, 50);
  PutEntry(h.disk.Sector(kDirSector + 1), 0, exfat::kStreamExtension,
           {{exfat::kGeneralSecondaryFlags, 0x01},
            {exfat::kNameLength, 255},
            {exfat::kFirstCluster, 9},
            {{0x18, 4}, 50}});
  for (int k = 0; k < 17; ++k)
    PutName(h.disk.Sector(kDirSector + (k < 15 ? 1 : 2)), (k + 1) % 16, name.substr(static_cast<std::size_t>(15 * k)));
  EXPECT_EQ(ShownRow(Open({}), 9),
            "   \"" + std::string(19, 'x') + "~\" -----a--         50          9  - 31.12.2026 23:59:59");
  const std::string asked =
      " Сохранить файл в [" + std::string(21, 'x') + "~" + std::string(23, 'x') + "конец_255.txt]: ";
  const std::initializer_list<KeyCode> ways[] = {{kDown, kDown, kDown, kDown, kDown, kF2}, {kCtrlPgDn, kCtrlPgDn, kF2}};
  for (std::initializer_list<KeyCode> keys : ways) EXPECT_EQ(Open(keys).RowUtf8(24), asked) << keys.size() << " keys";
}

TEST_F(ExFatSectorFixture, ASetCutByTheSectorsEndAndItsRest) {
  // Five sets of three, then entry 15 opens one whose stream and name stand in the next sector.
  for (int k = 0; k < 5; ++k) PutFile(Dir(), 3 * k, u"abc", 20 + static_cast<std::uint32_t>(k), 1);
  PutFile(Dir(), 15, u"дальше", 9, 50);
  std::uint8_t* next = h.disk.Sector(kDirSector + 1);
  PutEntry(next, 0, exfat::kStreamExtension,
           {{exfat::kGeneralSecondaryFlags, 0x03},
            {exfat::kNameLength, 6},
            {exfat::kFirstCluster, 9},
            {{0x18, 4}, 50}});
  PutName(next, 1, u"дальше");
  // The sector after that begins with the vendor entries of a set begun before it.
  std::uint8_t* third = h.disk.Sector(kDirSector + 2);
  PutEntry(third, 0, 0xE0);
  PutEntry(third, 1, 0xE1);
  PutEntry(third, 2, exfat::kAllocationBitmap, {{exfat::kFirstCluster, 2}, {{0x18, 4}, 960}});
  // The row of the cut set reads it on: the name, size and cluster of the next sector.
  const ScreenModel& cut = Open({});
  EXPECT_EQ(ShownRow(cut, 9),
            "   \"дальше\"               -----a--         50          9  + 31.12.2026 23:59:59");
  EXPECT_EQ(ShownRow(cut, 10), "");
  // Enter and Ctrl-Enter on it follow the whole set.
  Open({kDown, kDown, kDown, kDown, kDown, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 98 + 9);
  Open({kDown, kDown, kDown, kDown, kDown, kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 10);
  EXPECT_EQ(h.program.viewer.cursorOffset, 36);
  // Ctrl-PgDn stays in the view: the rest of the set, with its NoFatChain flag.
  const ScreenModel& rest = Open({kCtrlPgDn});
  EXPECT_EQ(ShownRow(rest, 4), " > \"дальше\"                                50          9  +");
  EXPECT_EQ(ShownRow(rest, 5), "") << "the name entry closes the rest of the set";
  const ScreenModel& vendor = Open({kCtrlPgDn, kCtrlPgDn});
  EXPECT_EQ(ShownRow(vendor, 4), " > <Тип E0h>");
  EXPECT_TRUE(RowBegins(vendor, 5, "   <Битовая карта>")) << ShownRow(vendor, 5);
  // Enter on the rest goes to its cluster; Ctrl-Enter to its FAT entry.
  Open({kCtrlPgDn, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 98 + 9);
  Open({kCtrlPgDn, kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 10);
  EXPECT_EQ(h.program.viewer.cursorOffset, 36);
  EXPECT_EQ(h.program.viewer.editMode, kHexEditing);
}

TEST_F(ExFatSectorFixture, EnterLeadsOnlyFromRowsWithAnAllocation) {
  std::uint8_t* d = Dir();
  PutEntry(d, 0, exfat::kVolumeLabel, {{exfat::kCharacterCount, 0}});
  PutFile(d, 1, u"пусто", 0, 0);
  PutFile(d, 4, u"data", 12, 100);
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;
    std::int64_t sector;  // where the view leaves the drive
  };
  const Case cases[] = {{"the label", {kEnter}, kDirSector},
                        {"an empty file, cluster 0", {kDown, kEnter}, kDirSector},
                        {"an empty file, Ctrl-Enter", {kDown, kCtrlEnter}, kDirSector},
                        {"a file", {kDown, kDown, kEnter}, 98 + 12},
                        {"Down past the last row", {kDown, kDown, kDown, kDown, kEnter}, 98 + 12},
                        {"Shift-F5", {kShiftF5}, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadSector(h.program, kDirSector, true);
    h.console.Press(kF9).Press('4');
    for (KeyCode key : c.keys) h.console.Press(key);
    if (c.sector == -1) h.console.Line("20");
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, c.sector == -1 ? 98 + 20 : c.sector);
  }
  // Without a layout the keys that lead somewhere do nothing.
  SetUpLayout(h.program, VolumeLayout{});
  ReadSector(h.program, kDirSector, true);
  h.console.Press(kF9).Press('4').Press(kDown).Press(kDown).Press(kEnter);
  h.Run();
  EXPECT_EQ(ShownRow(LastScreen(h), 2).find("exFAT"), std::string::npos)
      << "without an exFAT layout the FAT directory view opens";
  EXPECT_EQ(h.program.viewer.currentSector, kDirSector);
}

TEST(ExFatBootSector, ShiftsAndLayoutFromFieldsOfAnyValue) {
  // The layout counts the drive's 512-byte sectors; the volume's own sectors
  // of 2^9 to 2^12 bytes are 1 to 8 of them.
  struct Case {
    std::uint8_t bytesShift, clusterShift;
    const char* bytesShown;
    const char* clusterShown;
    std::int64_t unit;
    std::uint32_t sectorsPerCluster;
  };
  const Case cases[] = {{9, 3, "512", "8", 1, 8},
                        {12, 13, "4096", "8192", 8, 1u << 16},
                        {11, 0, "2048", "1", 4, 4},
                        {9, 25, "512", "33554432", 1, 1u << 25},
                        {9, 31, "512", "2147483648", 1, 1u << 31},
                        {12, 29, "4096", "536870912", 8, 0},
                        {40, 32, "1099511627776", "4294967296", 1, 0},
                        {255, 200, "2^255", "2^200", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytesShown) + " " + c.clusterShown);
    Harness h(64);
    std::uint8_t* b = h.disk.Sector(3);
    PutText(b, exfat::kFileSystemName, "EXFAT   ");
    PutFields(b, {{exfat::kFatOffset, 24},
                  {exfat::kFatLength, 8},
                  {exfat::kClusterHeapOffset, 40},
                  {exfat::kClusterCount, 100},
                  {exfat::kFirstClusterOfRootDirectory, 4},
                  {exfat::kNumberOfFats, 2}});
    b[0x6C] = c.bytesShift;
    b[0x6D] = c.clusterShift;
    h.StartUp();
    ReadSector(h.program, 3, true);
    RunKeys(h, {kF9, '2'});
    EXPECT_EQ(LabelValue(LastScreen(h), "Байт в секторе: "), c.bytesShown);
    EXPECT_EQ(LabelValue(LastScreen(h), "Секторов в кластере: "), c.clusterShown);
    EXPECT_EQ(LabelValue(LastScreen(h), "Смещение FAT: "), "24") << "the field as it stands";
    const VolumeLayout l = ShownLayout(h.program);
    EXPECT_EQ(l.kind, kExFat);
    EXPECT_EQ(l.bootSector, 3);
    EXPECT_EQ(l.fatStart, 3 + 24 * c.unit);
    EXPECT_EQ(l.fatEnd, 3 + 24 * c.unit + 16 * c.unit);
    EXPECT_EQ(l.fatSectors, static_cast<std::uint64_t>(8 * c.unit));
    EXPECT_EQ(l.clusterCount, 100u);
    EXPECT_EQ(l.sectorsPerCluster, c.sectorsPerCluster);
    EXPECT_EQ(ClusterFirstSector(l, 2), 3 + 40 * c.unit)
        << "cluster 2 begins the heap, whatever the cluster size";
  }
}

TEST(FatValues, WhatEachValueMeansOnEveryKind) {
  VolumeLayout fat12 = {kFat1216, 0, 1, 0, 10, 1};
  fat12.fat12 = true;
  // Cluster numbers start at 2, so 2000 clusters end at 2001: 7D1h is the last valid link and 7D2h
  // is already outside the volume.
  fat12.clusterCount = 2000;
  VolumeLayout fat16 = {kFat1216, 0, 1, 0, 10, 1};
  fat16.clusterCount = 60000;
  VolumeLayout fat32 = {kFat32, 0, 1, 0, 10, 1};
  // FAT32 uses the low 28 bits of a value: F0000009h links to 9 and 10000000h counts as free.
  fat32.clusterCount = 100000;
  VolumeLayout exfat = {kExFat, 0, 1, 0, 10, 1};
  // exFAT uses all 32 bits, so 0FFFFFFFh is an ordinary number outside the volume, and only
  // FFFFFFFFh ends a chain.
  exfat.clusterCount = 100000;
  // With no cluster count given there is no upper bound to test, so FFEFh, outside the volume on
  // fat16, is a plain link here.
  VolumeLayout unknownCount = {kFat1216, 0, 1, 0, 10, 1};
  struct Case {
    const VolumeLayout* layout;
    // The entry the value was read from. Entries 0 and 1 belong to no cluster and are reserved
    // whatever they hold: FF8h is reserved in entry 0 but ends a chain in entry 2.
    std::uint64_t cluster;
    std::uint32_t value;
    const char* meaning;
  };
  // Special values are recognised before the range is tested: FF0h is 4080, past the last cluster
  // 2001, yet it is reported as reserved and not as outside the volume.
  const Case cases[] = {
      {&fat12, 0, 0xFF8, "зарезервирован"},
      {&fat12, 1, 0xFFF, "зарезервирован"},
      {&fat12, 2, 0x000, "свободен"},
      {&fat12, 2, 0x001, "зарезервирован"},
      {&fat12, 2, 0x003, "следующий 3"},
      {&fat12, 2, 0x7D1, "следующий 2001"},
      {&fat12, 2, 0x7D2, "вне тома: 2002"},
      {&fat12, 2, 0xFF0, "зарезервирован"},
      {&fat12, 2, 0xFF6, "зарезервирован"},
      {&fat12, 2, 0xFF7, "сбойный"},
      {&fat12, 2, 0xFF8, "конец цепочки"},
      {&fat12, 2, 0xFFF, "конец цепочки"},
      {&fat16, 5, 0xFFEF, "вне тома: 65519"},
      {&fat16, 5, 0xEA61, "следующий 60001"},
      {&fat16, 5, 0xFFF7, "сбойный"},
      {&fat16, 5, 0xFFF8, "конец цепочки"},
      {&fat32, 5, 0x0FFFFFFF, "конец цепочки"},
      {&fat32, 5, 0xFFFFFFF8, "конец цепочки"},
      {&fat32, 5, 0x0FFFFFF7, "сбойный"},
      {&fat32, 5, 0xF0000009, "следующий 9"},
      {&fat32, 5, 0x10000000, "свободен"},
      {&fat32, 5, 0x0FFFFFF0, "зарезервирован"},
      {&exfat, 5, 0xFFFFFFFF, "конец цепочки"},
      {&exfat, 5, 0xFFFFFFF8, "зарезервирован"},
      {&exfat, 5, 0, "не в цепочке"},
      {&exfat, 0, 0xFFFFFFF8, "зарезервирован"},
      {&exfat, 5, 0xFFFFFFF7, "сбойный"},
      {&exfat, 5, 0x0FFFFFFF, "вне тома: 268435455"},
      {&exfat, 5, 100001, "следующий 100001"},
      {&exfat, 5, 100002, "вне тома: 100002"},
      {&unknownCount, 5, 0xFFEF, "следующий 65519"},
  };
  // The meanings are written in UTF-8 above and converted for the comparison, since the function
  // returns code page 866 text.
  for (const Case& c : cases)
    EXPECT_EQ(FatMeaningText(*c.layout, c.cluster, c.value), Cp866FromUtf8(c.meaning))
        << c.cluster << " " << std::hex << c.value;
}

}  // namespace
}  // namespace glim2::test
