// The views on images made by the real tools, every number checked against
// what an independent tool reports about the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "base/number_format.h"
#include "support/fs_images.h"
#include "support/ntfs_images.h"
#include "support/sample_disk.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"
#include "support/russian_bytes.h"

namespace glim2::test {
namespace {

// Makes FAT, NTFS and partitioned disk images with command-line tools, drives the program over
// them with scripted keys, and compares the drawn screen and the viewer's position with what the
// tools print about the same bytes. A test loads an image into a Harness, calls StartUp, runs keys
// and reads the last screen, mostly comparing values as text. The viewer keeps its sector between
// runs, so the order of key scripts matters: a view works on the current sector, and a test goes
// back with F5 before opening another one. The helpers turn tool output into the form the views
// show.
std::string Dec(std::int64_t n) { return std::to_string(n); }

// The first number in a minfo value ("512 bytes" -> "512", "0xf8" -> "F8").
std::string MinfoNumber(const std::string& value) {
  if (value.rfind("0x", 0) == 0) {
    std::string hex = value.substr(2);
    std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
    return hex;
  }
  // Without a space, find returns npos and substr keeps the whole value, so a bare "2" passes
  // through unchanged.
  return value.substr(0, value.find(' '));
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

// The row number (from 4) of a directory entry's name on the directory view.
int RowOf(const ScreenModel& screen, std::string_view quotedName) {
  // The first match wins. Callers pass the name with its quotation marks, so the match is on the
  // quoted name column and not on other text in the row.
  for (int row = 4; row <= kScreenRows; ++row)
    if (ShownRow(screen, row).find(quotedName) != std::string::npos) return row;
  // Callers assert a result above 0 before they turn the row into a number of Down presses.
  return -1;
}

// Compares the boot sector view on screen with minfo's report, label by label. A key that minfo
// did not print makes m.at throw, which fails the test instead of comparing with an empty string.
// The EXPECT checks carry on after a mismatch, so one run shows all the differing fields.
void ExpectBootSectorAsMinfoSays(const ScreenModel& s, const std::map<std::string, std::string>& m,
                                 bool fat32) {
  auto value = [&](std::string_view label) { return LabelValue(s, label); };
  EXPECT_EQ(value("OEM-имя и версия системы: "), m.at("banner"));
  EXPECT_EQ(value("Байт в секторе: "), MinfoNumber(m.at("sector size")));
  EXPECT_EQ(value("Секторов в кластере: "), MinfoNumber(m.at("cluster size")));
  EXPECT_EQ(value("Резервных секторов: "), MinfoNumber(m.at("reserved (boot) sectors")));
  EXPECT_EQ(value("Число FAT: "), m.at("fats"));
  // The boot sector has a 16-bit and a 32-bit sector count, and a zero in the small one means the
  // big one holds the value. A volume of 2880 sectors fits the small field; one of 65536 is just
  // past its limit of 65535.
  std::string small = MinfoNumber(m.at("small size"));
  EXPECT_EQ(value("Общее число секторов: "), small != "0" ? small : MinfoNumber(m.at("big size")));
  EXPECT_EQ(value("ID-дискрептор: "), MinfoNumber(m.at("media descriptor byte")));
  EXPECT_EQ(value("Секторов на дорожке: "), m.at("sectors per track"));
  EXPECT_EQ(value("Число головок: "), m.at("heads"));
  EXPECT_EQ(value("Скрытых секторов: "), m.at("hidden sectors"));
  EXPECT_EQ(value("Расширенная сигнатура: "), MinfoNumber(m.at("dos4")));
  EXPECT_EQ(value("Серийный номер: "), m.at("serial number"));
  EXPECT_EQ(value("Имя раздела: "), m.at("disk label"));
  EXPECT_EQ(value("Файловая система: "), m.at("disk type"));
  if (fat32) {
    EXPECT_EQ(value("Секторов в FAT: "), m.at("Big fatlen"));
    // substr(2) cuts off minfo's "0x", and the digits are upper-cased because the view shows hex
    // that way.
    EXPECT_EQ(value("Расширенные флаги: "), Upper(m.at("Extended flags").substr(2)));
    EXPECT_EQ(value("Версия файловой системы: "), Upper(m.at("FS version").substr(2)));
    EXPECT_EQ(value("Номер кластера корн.оглавл.: "), m.at("rootCluster"));
    EXPECT_EQ(value("Номер сектора FSInfo: "), m.at("infoSector location"));
    EXPECT_EQ(value("Номер сектора резервного BS: "), m.at("backup boot sector"));
    // A FAT32 root directory is an ordinary cluster chain with no fixed number of entries, so the
    // view must leave this row out; LabelValue then gives "<missing>".
    EXPECT_EQ(value("Число элементов оглавления: "), "<missing>");
  } else {
    EXPECT_EQ(value("Секторов в FAT: "), m.at("sectors per fat"));
    EXPECT_EQ(value("Число элементов оглавления: "), m.at("max available root directory slots"));
  }
}

// Where fsck.fat says the FATs, the root directory and the data area begin.
struct FsckLayout {
  // The three starts are sector numbers counted from the start of the volume, so for a volume
  // inside a partition the partition's start must be added.
  std::int64_t fatStart, rootStart, dataStart, clusterSectors;
};
// Runs fsck.fat with -n, which leaves the image unchanged. The last argument 1 selects the sector
// number that follows the byte offset on the same line. FAT32 has no separate root area, so
// rootStart is the start of the data area there. The cluster size is converted from bytes: 2048 /
// 512 gives 4 sectors.
FsckLayout FsckLayoutOf(const TempDir& dir, const std::string& image, bool fat32) {
  std::string report = dir.Must("fsck.fat -v -n '" + image + "'");
  std::int64_t data = FsckNumber(report, "Data area starts at byte", 1);
  return {FsckNumber(report, "First FAT starts at byte", 1),
          fat32 ? data : FsckNumber(report, "Root directory starts at byte", 1), data,
          FsckNumber(report, "bytes per cluster") / FsckNumber(report, "bytes per logical sector")};
}

TEST(RealImages, BootSectorViewAgreesWithMinfoAndFsck) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "minfo", "truncate");
  struct Case {
    int fatBits;
    std::int64_t sectors;
    int sectorsPerCluster;
  };
  // The sizes cover both sector count fields and several cluster sizes. The last case has about
  // 35000 clusters (140000 / 4), below the 65525 from which a volume normally counts as FAT32, yet
  // it must still be recognised as kFat32.
  const Case cases[] = {{12, 2880, 1},  {12, 8192, 4},  {16, 32768, 4},
                        {16, 65536, 8}, {32, 81920, 1}, {32, 140000, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits) + " -s " + Dec(c.sectorsPerCluster));
    TempDir dir;
    std::string image =
        MakeFatImage(dir, "fat.img", c.fatBits, c.sectors, c.sectorsPerCluster, "-n GLIM2VOL");
    Harness h;
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2'});
    bool fat32 = c.fatBits == 32;
    ExpectBootSectorAsMinfoSays(LastScreen(h), MinfoReport(dir, image), fat32);
    FsckLayout f = FsckLayoutOf(dir, image, fat32);
    const VolumeLayout l = ShownLayout(h.program);
    EXPECT_EQ(l.kind, fat32 ? kFat32 : kFat1216);
    EXPECT_EQ(l.fatStart, f.fatStart);
    // fatEnd is exclusive and lies after the last FAT copy, where the root directory begins on
    // FAT12/16 and the data area on FAT32.
    EXPECT_EQ(l.fatEnd, f.rootStart);
    // Cluster numbers start at 2, so clusterBase lies two clusters before the data area. With data
    // at sector 100 and 4 sectors per cluster it is 92, and 92 + 2 * 4 = 100.
    EXPECT_EQ(l.clusterBase + 2 * l.sectorsPerCluster, f.dataStart);
    EXPECT_EQ(l.sectorsPerCluster, f.clusterSectors);
    // A script that runs out ends the view, so each step opens it again.
    RunKeys(h, {kF9, '2', kEnter});
    EXPECT_EQ(h.program.viewer.currentSector, f.rootStart);
    // Enter has moved the viewer to the root directory, and F9 2 reads the current sector, so it
    // must return to the boot sector first.
    RunKeys(h, {kF5, '0', kEnter});
    RunKeys(h, {kF9, '2', kCtrlEnter});
    EXPECT_EQ(h.program.viewer.currentSector, f.fatStart);
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

TEST(RealImages, NtfsBootSectorAgreesWithFsstat) {
  GLIM2_NEED_TOOLS("mkntfs", "fsstat", "truncate");
  TempDir dir;
  dir.Must("truncate -s 16M ntfs.img");
  // The target is a plain file with no geometry of its own, so -F makes mkntfs accept it and -S,
  // -H and -p supply the values; the 63 and 16 expected below come from here.
  dir.Must("mkntfs -F -Q -q -s 512 -c 4096 -S 63 -H 16 -p 0 ntfs.img");
  std::string report = dir.Must("fsstat ntfs.img");
  Harness h;
  LoadImage(h, dir.File("ntfs.img"));
  h.StartUp();
  // Taken before the view opens, so the comparison at the end of the test shows what the view
  // itself changed.
  VolumeLayout before = ShownLayout(h.program);
  RunKeys(h, {kF9, '2'});
  const ScreenModel& s = LastScreen(h);
  EXPECT_TRUE(RowBegins(s, 2, "─NTFS─")) << ShownRow(s, 2);
  std::string sectorSize = FsstatValue(report, "Sector Size");
  // fsstat prints the name bare, while the view puts it in quotation marks.
  EXPECT_EQ(LabelValue(s, "OEM-имя и версия системы: "), "\"" + FsstatValue(report, "OEM Name") + "\"");
  EXPECT_EQ(LabelValue(s, "Байт в секторе: "), sectorSize);
  EXPECT_EQ(LabelValue(s, "Секторов в кластере: "),
            Dec(std::stoi(FsstatValue(report, "Cluster Size")) / std::stoi(sectorSize)));
  EXPECT_EQ(LabelValue(s, "Секторов на дорожке: "), "63");  // as mkntfs was told
  EXPECT_EQ(LabelValue(s, "Число головок: "), "16");
  EXPECT_EQ(LabelValue(s, "Резервных секторов: "), "<missing>");
  // Below a blank row: the volume's extent, $MFT and $MFTMirr, the record sizes, the serial number.
  EXPECT_EQ(ShownRow(s, 9), "");
  const std::string range = FsstatValue(report, "Total Sector Range");
  // The range ends with the number of the last sector, so the count is one more: "0 - 99" means
  // 100 sectors.
  EXPECT_EQ(LabelValue(s, "Общее число секторов: "), Dec(std::stoll(range.substr(range.rfind(' ') + 1)) + 1));
  EXPECT_EQ(LabelValue(s, "Кластер $MFT: "), FsstatValue(report, "First Cluster of MFT"));
  EXPECT_EQ(LabelValue(s, "Кластер $MFTMirr: "), FsstatValue(report, "First Cluster of MFT Mirror"));
  auto number = [](std::string text) { return text.substr(0, text.find(' ')); };
  EXPECT_EQ(LabelValue(s, "Размер записи файла: "), number(FsstatValue(report, "Size of MFT Entries")));
  EXPECT_EQ(LabelValue(s, "Размер индексной записи: "), number(FsstatValue(report, "Size of Index Records")));
  EXPECT_EQ(LabelValue(s, "Серийный номер: "), FsstatValue(report, "Volume Serial Number"));
  EXPECT_EQ(ShownLayout(h.program).bootSector, before.bootSector) << "NTFS records no layout";
}

// 2 MiB clusters (which fsstat does not read): the byte is F4h, 2^12
// sectors, and the view gives both, against ntfsinfo's cluster size.
TEST(RealImages, NtfsClustersOfTwoMebibytesAreSpelledOut) {
  GLIM2_NEED_TOOLS("mkntfs", "ntfsinfo", "truncate");
  TempDir dir;
  dir.Must("truncate -s 128M ntfs.img");
  dir.Must("mkntfs -F -Q -q -s 512 -c 2097152 ntfs.img");
  const std::string cluster = NtfsVolumeValue(dir, dir.File("ntfs.img"), "Cluster Size");
  const std::string sector = NtfsVolumeValue(dir, dir.File("ntfs.img"), "Sector Size");
  Harness h;
  LoadImage(h, dir.File("ntfs.img"));
  h.StartUp();
  RunKeys(h, {kF9, '2'});
  // 4096 sectors do not fit in the one-byte field. F4h read as a signed byte is -12, which stands
  // for 2^12 = 4096 sectors, and 2097152 / 512 gives the same number.
  EXPECT_EQ(LabelValue(LastScreen(h), "Секторов в кластере: "),
            "F4h: " + Dec(std::stoll(cluster) / std::stoll(sector)) + " (кластер " + RussianBytes(std::stoull(cluster)) + ")");
}

TEST(RealImages, PartitionTableChainFromSectorZeroToTheVolumes) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.fat", "fsck.fat", "dd", "truncate");
  TempDir dir;
  std::string image = MakePartitionedImage(dir);
  std::vector<Partition> parts = SfdiskPartitions(dir, image);
  ASSERT_EQ(parts.size(), 4u);
  auto part = [&](int number) {
    // The search result is dereferenced directly, so the number must be one that exists: 1 and 2
    // are primary entries, 5 and 6 are logical partitions.
    return *std::find_if(parts.begin(), parts.end(), [&](const Partition& p) { return p.number == number; });
  };
  // A summary row: absolute start, size and end as sfdisk reports them.
  auto summary = [](const Partition& p, bool selected, const char* flag) {
    // The end is exclusive, start plus size: a start of 800h and a size of 1000h give 1800h. The
    // flag is the entry's first byte as the caller expects it, "80" for active and "00" for not.
    return std::string("  ") + (selected ? ">" : " ") + flag + " - " +
           HexLong(static_cast<std::uint32_t>(p.start)) + " + " +
           HexLong(static_cast<std::uint32_t>(p.size)) + " = " +
           HexLong(static_cast<std::uint32_t>(p.start + p.size));
  };
  Harness h;
  LoadImage(h, image);
  h.StartUp();

  // Sector 0: the two primary entries as sfdisk made them.
  RunKeys(h, {kF9, '1'});
  EXPECT_TRUE(RowBegins(LastScreen(h), 14, summary(part(1), true, "80"))) << ShownRow(LastScreen(h), 14);
  EXPECT_TRUE(RowBegins(LastScreen(h), 15, summary(part(2), false, "00"))) << ShownRow(LastScreen(h), 15);
  EXPECT_EQ(LabelValue(LastScreen(h), "Код системы: "), "06 BIGDOS FAT16");
  EXPECT_EQ(LabelValue(LastScreen(h), "Отн.номер нач.сектора: "),
            Dec(part(1).start) + " / $" + HexLong(static_cast<std::uint32_t>(part(1).start)));

  // Enter on partition 1: its boot sector view opens by itself; Enter there lands on the root directory.
  RunKeys(h, {kF9, '1', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, part(1).start);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─FAT12/16─")) << ShownRow(LastScreen(h), 2);
  ExpectBootSectorAsMinfoSays(LastScreen(h), MinfoReport(dir, dir.File("part1.img")), false);
  RunKeys(h, {kF9, '2', kEnter});  // the script ran out in the view: open it again
  // part1.img holds the volume alone, so fsck.fat counts from the volume's own first sector and
  // the partition's start has to be added.
  EXPECT_EQ(h.program.viewer.currentSector,
            part(1).start + FsckLayoutOf(dir, dir.File("part1.img"), false).rootStart);

  // Back to sector 0, Enter on the extended partition: its boot record in this view again.
  RunKeys(h, {kF5, '0', kEnter, kF9, '1', kDown, kEnter});
  std::int64_t ebr = part(2).start;
  EXPECT_EQ(h.program.viewer.currentSector, ebr);
  EXPECT_TRUE(RowBegins(LastScreen(h), 1, " Сектор: " + HexLong(static_cast<std::uint32_t>(ebr))));
  // A logical partition's entry stores its start relative to the boot record that holds it, while
  // sfdisk reports absolute sectors. The row matches only if the view adds the record's own
  // sector: a record at 1000 with an entry of 63 means 1063.
  EXPECT_TRUE(RowBegins(LastScreen(h), 14, summary(part(5), true, "00"))) << ShownRow(LastScreen(h), 14);
  EXPECT_EQ(LabelValue(LastScreen(h), "Код системы: "), "0E BIGDOS FAT16 Ext");

  // Its first entry is logical partition 5; its second leads to the next boot record, whose
  // first entry is logical partition 6, a FAT32 volume whose Enter lands on the first cluster.
  RunKeys(h, {kF9, '1', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, part(5).start);
  ExpectBootSectorAsMinfoSays(LastScreen(h), MinfoReport(dir, dir.File("part5.img")), false);
  // The viewer stands on partition 5's boot sector now, so it goes back to the first extended boot
  // record before Down selects the link entry.
  h.console.Press(kF5).Line(Dec(ebr)).Press(kF9).Press('1').Press(kDown).Press(kEnter);
  h.Run();
  EXPECT_EQ(LabelValue(LastScreen(h), "Код системы: "), "0B FAT32");
  // This position is taken from the viewer because sfdisk lists partitions and not the records
  // between them. The summary row checked below confirms it, since a wrong record sector would
  // give a wrong absolute start for partition 6.
  std::int64_t ebr2 = h.program.viewer.currentSector;
  EXPECT_LT(ebr2, part(6).start);
  EXPECT_TRUE(RowBegins(LastScreen(h), 14, summary(part(6), true, "00"))) << ShownRow(LastScreen(h), 14);
  RunKeys(h, {kF9, '1', kEnter});
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─FAT32─")) << ShownRow(LastScreen(h), 2);
  ExpectBootSectorAsMinfoSays(LastScreen(h), MinfoReport(dir, dir.File("part6.img")), true);
  RunKeys(h, {kF9, '2', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector,
            part(6).start + FsckLayoutOf(dir, dir.File("part6.img"), true).dataStart);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST(RealImages, DirectoryViewFilesAndFatChainsAgreeWithSleuthkit) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdel", "fls", "istat", "truncate");
  struct Case {
    int fatBits;
    std::int64_t sectors;
    int sectorsPerCluster;
  };
  for (Case c : {Case{16, 32768, 4}, Case{16, 65536, 2}, Case{32, 81920, 1}}) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits) + " -s " + Dec(c.sectorsPerCluster));
    bool fat32 = c.fatBits == 32;
    TempDir dir;
    std::string image = MakeFatImage(dir, "fat.img", c.fatBits, c.sectors, c.sectorsPerCluster);
    // 700 bytes take more than one sector, so the file is longer than the single sector compared
    // below.
    std::vector<std::uint8_t> hello = PatternBytes(700, 9);
    PutFile(dir, image, "HELLO.TXT", hello);
    PutFragmentedFile(dir, image, c.sectorsPerCluster * 512);
    FsckLayout f = FsckLayoutOf(dir, image, fat32);
    std::vector<std::int64_t> fragSectors = FileSectors(dir, image, "FRAG.BIN");
    std::vector<std::uint32_t> chain;
    for (std::int64_t s : fragSectors) {
      // Turns a sector into its cluster number: with data at 100 and 4 sectors per cluster, sector
      // 108 gives 8 / 4 + 2 = 4. Sectors 109 to 111 give 4 as well, and the check on the next line
      // keeps one entry for them, in file order.
      auto cluster = static_cast<std::uint32_t>((s - f.dataStart) / f.clusterSectors + 2);
      if (chain.empty() || chain.back() != cluster) chain.push_back(cluster);
    }
    ASSERT_GE(chain.size(), 3u);
    // The jump must fall between the second and third cluster; otherwise the walk below could
    // succeed by just stepping to the next FAT entry.
    ASSERT_NE(chain[1] + 1, chain[2]) << "FRAG.BIN is not fragmented";

    Harness h;
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2', kEnter, kF9, '4'});  // layout, root directory, directory view
    ASSERT_EQ(h.program.viewer.currentSector, f.rootStart);
    int helloRow = RowOf(LastScreen(h), "\"HELLO   .TXT\"");
    int fragRow = RowOf(LastScreen(h), "\"FRAG    .BIN\"");
    ASSERT_GT(helloRow, 0);
    ASSERT_GT(fragRow, 0);
    EXPECT_TRUE(ShownRow(LastScreen(h), helloRow).ends_with(" 700")) << ShownRow(LastScreen(h), helloRow);

    // Enter on HELLO.TXT: its first sector, as mcopy wrote it.
    h.console.Press(kF9).Press('4');
    // A freshly opened directory view selects row 4, so an entry on row 6 takes two Down presses.
    for (int i = 4; i < helloRow; ++i) h.console.Press(kDown);
    RunKeys(h, {kEnter});
    EXPECT_EQ(h.program.viewer.currentSector, FileSectors(dir, image, "HELLO.TXT").front());
    EXPECT_TRUE(std::equal(hello.begin(), hello.begin() + 512, h.program.sectorBuffer.begin()));

    // Ctrl-Enter on FRAG.BIN, then Alt-F5 along its chain to the last cluster.
    h.console.Press(kF5).Line(Dec(f.rootStart)).Press(kF9).Press('4');
    for (int i = 4; i < fragRow; ++i) h.console.Press(kDown);
    RunKeys(h, {kCtrlEnter});
    // FAT entries are 4 bytes on FAT32 and 2 on FAT16. The cases leave out FAT12, whose 12-bit
    // entries do not start at whole multiples of a byte width.
    const int width = fat32 ? 4 : 2;
    for (std::size_t k = 0; k < chain.size(); ++k) {
      // The first round checks where Ctrl-Enter landed; each later one follows the entry under the
      // cursor. Nothing is pressed after the last round, so the cursor still stands on the final
      // entry.
      if (k > 0) RunKeys(h, {kAltF5});
      // Byte offset of the entry within the FAT. On FAT16, cluster 300 is at byte 600, which is
      // sector fatStart + 1, offset 88.
      std::int64_t offset = static_cast<std::int64_t>(chain[k]) * width;
      EXPECT_EQ(h.program.viewer.currentSector, f.fatStart + offset / 512) << "cluster " << chain[k];
      EXPECT_EQ(h.program.viewer.cursorOffset, offset % 512) << "cluster " << chain[k];
      EXPECT_EQ(h.program.viewer.editMode, kHexEditing);
    }
    // The last entry is the end of the chain.
    std::uint32_t last = h.program.sectorBuffer[h.program.viewer.cursorOffset] |
                         h.program.sectorBuffer[h.program.viewer.cursorOffset + 1] << 8;
    // Only the low 16 bits are read, low byte first. That serves both widths, because the end
    // marks FFF8h to FFFFh and 0FFFFFF8h to 0FFFFFFFh all have a low half of at least FFF8h.
    EXPECT_GE(last, 0xFFF8u);

    // Shift-F5 with the third cluster of FRAG.BIN lands on it.
    h.console.Press(kShiftF5).Line(Dec(chain[2]));
    h.Run();
    // fragSectors has one item per sector, so the third cluster starts after two full clusters:
    // index 8 with 4 sectors per cluster.
    EXPECT_EQ(h.program.viewer.currentSector, fragSectors[2 * c.sectorsPerCluster]);
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

// mtools keeps an all-lower-case name or extension upper-cased with the bits
// of byte 0Ch: F2 offers the name as mdir shows it, and the long-name column
// of an entry without a long name shows it too; the name columns keep the bytes.
TEST(RealImages, LowerCaseShortNamesAsMdirShowsThem) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdir");
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 16, 32768, 4);
  // Each file is three bytes long, which gives the size 3 that picks its line out of the mdir
  // listing below. The base names differ even when upper-cased, so they can serve as map keys.
  for (std::string name : {"small.txt", "README.md", "lower.TXT", "UPPER.TXT"}) PutFile(dir, image, name, {1, 2, 3});
  // mdir: "small    txt  3 ...": the name, the extension, then the size.
  std::map<std::string, std::string> shown;
  std::istringstream lines(dir.Must("mdir -i '" + image + "' ::"));
  for (std::string line, name, extension; std::getline(lines, line);) {
    std::istringstream words(line);
    // Lets only file lines through: heading and total lines fail on the extension length or on the
    // size of 3.
    if (words >> name >> extension && extension.size() <= 3 && line.find(" 3 ") != std::string::npos) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      shown[upper] = name + "." + extension;
    }
  }
  ASSERT_EQ(shown.size(), 4u) << dir.Must("mdir -i '" + image + "' ::");
  Harness h;
  LoadImage(h, image);
  h.StartUp();
  RunKeys(h, {kF9, '2', kEnter, kF9, '4'});
  for (const auto& [upper, name] : shown) {
    SCOPED_TRACE(name);
    // Rebuilds the name column: the base padded to 8 characters and the extension to 3, so
    // small.txt becomes "SMALL   .txt" here and "SMALL   .TXT" after the upper-casing below.
    const std::string quoted =
        "\"" + (upper + "        ").substr(0, 8) + "." + (name.substr(name.find('.') + 1) + "   ").substr(0, 3) + "\"";
    std::string bytes = quoted;
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int row = RowOf(LastScreen(h), bytes);
    ASSERT_GT(row, 0);
    // One lower-case part is enough, as in README.md. UPPER.TXT has none, so its row must not end
    // with the name.
    const bool lowered = name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    EXPECT_EQ(ShownRow(LastScreen(h), row).ends_with(" " + name), lowered) << ShownRow(LastScreen(h), row);
    h.console.Press(kF9).Press('4');
    for (int i = 4; i < row; ++i) h.console.Press(kDown);
    h.console.Press(kF2).Line("*");
    h.Run();
    bool asked = false;
    // Looks through all the recorded screens, because the prompt need not be on the last one once
    // it has been answered.
    for (const ScreenModel& s : h.console.seen)
      asked = asked || ShownRow(s, 24).find("Сохранить файл в [" + name + "]:") != std::string::npos;
    EXPECT_TRUE(asked);
    // Drops the recorded screens so that the next name is searched for only among its own, then
    // opens the directory view again, since the next round reads its row from the last screen
    // before pressing a key.
    h.console.seen.clear();
    RunKeys(h, {kEsc, kF9, '4'});
  }
}

TEST(RealImages, EveryPrimaryEntryOfTheSampleDiskLeadsToItsVolume) {
  GLIM2_NEED_SAMPLE_DISK(sample);
  Harness h;
  LoadImage(h, sample.path);
  h.StartUp();
  const std::map<std::string, std::string> kindOf = {
      {"fat16", "─FAT12/16─"}, {"fat12", "─FAT12/16─"}, {"fat32", "─FAT32─"}, {"ntfs", "─NTFS─"}};
  std::vector<std::string> reached;
  for (int entry = 1; entry <= 4; ++entry) {
    // The Enter of the previous round may have left sector 0, so each round returns there before
    // opening the table and moving down entry - 1 times.
    h.console.Press(kF5).Line("0").Press(kF9).Press('1');
    for (int k = 1; k < entry; ++k) h.console.Press(kDown);
    RunKeys(h, {kEnter});
    // The partition is identified by the sector the viewer landed on, so the sample's list need
    // not be in table order.
    auto part =
        std::find_if(sample.partitions.begin(), sample.partitions.end(),
                     [&](const SamplePartition& p) { return p.start == h.program.viewer.currentSector; });
    if (part == sample.partitions.end()) continue;  // an unused entry
    SCOPED_TRACE(part->name);
    reached.push_back(part->name);
    // 05h and 0Fh are the extended partition types. Their first sector holds another partition
    // table and no volume, so the table view has to open again there.
    if (part->type == 0x05 || part->type == 0x0F) {
      EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─1─")) << "the extended boot record in the table view";
    } else {
      // Stops with a failed assertion on a name that has no expected heading, before at() would
      // throw.
      ASSERT_TRUE(kindOf.count(part->name));
      EXPECT_TRUE(RowBegins(LastScreen(h), 2, kindOf.at(part->name))) << ShownRow(LastScreen(h), 2);
    }
  }
  // Entries that match no partition are skipped above, so without this minimum the test could pass
  // having checked nothing.
  EXPECT_GE(reached.size(), 3u) << "entries that named a partition of the sample disk";
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
