// Cluster numbers are read in the volume that holds the sector: the ".." of a
// first-level folder (cluster 0) leads to the root directory, and a volume
// whose boot sector was drawn earlier keeps its own layout after another
// volume's boot sector was drawn.
#include "editor/views/drawn_volumes.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/fs_images.h"
#include "support/gpt_images.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"
#include "fs/boot_sector_fields.h"
#include "fs/directory_entry.h"
#include "fs/volume_layout.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }

// The sectors sleuthkit lists for the file or folder at `path` ("/SUB/DEEP");
// "" is the root directory.
std::vector<std::int64_t> InodeSectors(const TempDir& dir, const std::string& image, const std::string& path) {
  std::string inode = "2";
  if (!path.empty()) std::istringstream(dir.Must("ifind -n '" + path + "' '" + image + "'")) >> inode;
  std::string report = dir.Must("istat '" + image + "' " + inode);
  std::vector<std::int64_t> sectors;
  std::size_t list = report.find("Sectors:");
  std::istringstream rest(list == std::string::npos ? "" : report.substr(list + 8));
  for (std::int64_t s; rest >> s;) sectors.push_back(s);
  EXPECT_FALSE(sectors.empty()) << path << "\n" << report;
  return sectors;
}

// The row number (from 1) among the rows of the directory view of the entry.
int EntryRow(const ScreenModel& screen, std::string_view quotedName) {
  for (int row = 4; row <= kScreenRows; ++row)
    if (ShownRow(screen, row).find(quotedName) != std::string::npos) return row - 3;
  return -1;
}

// F9 4 on the current sector, Down to the entry, Enter.
void EnterOn(Harness& h, std::string_view quotedName) {
  RunKeys(h, {kF9, '4'});
  int row = EntryRow(LastScreen(h), quotedName);
  ASSERT_GT(row, 0) << quotedName << " is not on the directory screen";
  h.console.Press(kF9).Press('4');
  for (int i = 1; i < row; ++i) h.console.Press(kDown);
  RunKeys(h, {kEnter});
}

TEST(DrawnVolumes, DotDotOfAFirstLevelFolderLeadsToTheRootDirectory) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mmd", "mcopy", "ifind", "istat", "truncate");
  struct Case {
    int fatBits;
    std::int64_t sectors;
    int sectorsPerCluster;
  };
  for (Case c : {Case{12, 2880, 1}, Case{16, 32768, 4}, Case{32, 81920, 1}, Case{32, 160000, 2}}) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits) + " -s " + Dec(c.sectorsPerCluster));
    TempDir dir;
    std::string image = MakeFatImage(dir, "fat.img", c.fatBits, c.sectors, c.sectorsPerCluster);
    dir.Must("mmd -i '" + image + "' ::SUB ::SUB/DEEP");
    dir.WriteFile("inner", PatternBytes(100, 5));
    dir.Must("mcopy -i '" + image + "' inner ::SUB/INNER.TXT");
    const std::int64_t root = InodeSectors(dir, image, "").front();
    const std::int64_t sub = InodeSectors(dir, image, "/SUB").front();
    const std::int64_t deep = InodeSectors(dir, image, "/SUB/DEEP").front();

    Harness h;
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2', kEnter});  // the layout, and past the FATs
    ASSERT_EQ(h.program.viewer.currentSector, root);
    struct Step {
      std::string_view entry;
      std::int64_t lands;
    };
    // SUB, its "..", SUB again, its "." (its own cluster), DEEP, whose ".." names SUB's cluster.
    for (Step step : {Step{"\"SUB     .   \"", sub}, Step{"\"..      .   \"", root}, Step{"\"SUB     .   \"", sub},
                      Step{"\".       .   \"", sub}, Step{"\"DEEP    .   \"", deep}, Step{"\"..      .   \"", sub},
                      Step{"\"..      .   \"", root}}) {
      EnterOn(h, step.entry);
      EXPECT_EQ(h.program.viewer.currentSector, step.lands) << step.entry;
      EXPECT_TRUE(std::equal(h.program.sectorBuffer.begin(), h.program.sectorBuffer.end(),
                             h.disk.Sector(step.lands)));
    }
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

// A directory entry with cluster 0: only one with the directory attribute
// means the root directory; a file's cluster 0 still goes by the formula.
TEST(DrawnVolumes, ClusterZeroMeansTheRootOnlyForADirectory) {
  struct Case {
    VolumeKind kind;
    std::uint32_t rootCluster;
    std::uint8_t attributes;
    std::int32_t lands;
  };
  // FATs 100 to 300, root directory at 300 on FAT12/16, cluster N at 340 + 4 (N - 2).
  const Case cases[] = {
      {kFat1216, 0, 0x10, 300}, {kFat1216, 0, 0x30, 300}, {kFat32, 2, 0x10, 340},
      {kFat32, 9, 0x10, 368},   {kFat1216, 0, 0x20, 332}, {kFat32, 9, 0x00, 332},
  };
  for (const Case& c : cases) {
    DrawnVolume volume{{c.kind, 99, 100, 332, 300, 4}, 5000, c.rootCluster};
    bool directory = c.attributes & dirent::kDirectoryAttribute;
    EXPECT_EQ(EntryFirstSector(volume, 0, directory), c.lands) << int(c.kind) << " " << int(c.attributes);
    EXPECT_EQ(EntryFirstSector(volume, 3, directory), 344) << "any other cluster goes by the formula";
  }
}

// A boot sector of `sectors` sectors (short or long total) at `at`, FAT16.
Sector Fat16Boot(std::uint32_t total16, std::uint32_t total32) {
  Sector b{};
  PutFields(b.data(), {{boot::kBytesPerSector, 512},
                       {boot::kSectorsPerCluster, 4},
                       {boot::kReservedSectors, 1},
                       {boot::kNumberOfFats, 2},
                       {boot::kRootEntries, 512},
                       {boot::kTotalSectors16, total16},
                       {boot::kSectorsPerFat16, 8},
                       {boot::kTotalSectors32, total32}});
  return b;
}

void Draw(Program& program, const Sector& boot, std::int32_t at) {
  RememberDrawnVolume(program, LayoutOf(boot, ChooseVolumeKind(boot), at), boot);
}

TEST(DrawnVolumes, TheLatestDrawnVolumeThatHoldsTheSectorElseTheLastDrawn) {
  Harness h;
  Program& p = h.program;
  EXPECT_FALSE(VolumeAt(p, 0).layout.Valid()) << "nothing drawn yet";
  Sector exfat{};
  PutText(exfat.data(), boot::kOemName, "EXFAT   ");
  PutFields(exfat.data(), {{{0x48, 4}, 0x1000}, {{0x4C, 4}, 1}, {{0x60, 4}, 7}});  // 2^32 + 4096 sectors

  Draw(p, Fat16Boot(1000, 77), 100);            // 100 to 1099 (the short total counts)
  Draw(p, Fat16Boot(0, 500), 2000);             // 2000 to 2499 (the long one)
  Draw(p, Fat16Boot(0, 0), 3000);               // no sectors: holds nothing
  Draw(p, Fat16Boot(200, 0), 400);              // inside the first, drawn later: 400 to 599
  Draw(p, exfat, 5000);                          // a 64-bit length
  struct Case {
    std::int64_t sector;
    std::int32_t bootSector;
  };
  const Case cases[] = {{100, 100},   {399, 100},   {400, 400},   {599, 400},  {600, 100},  {1099, 100},
                        {1100, 5000}, {99, 5000},   {2000, 2000}, {2499, 2000}, {2500, 5000}, {3000, 5000},
                        {5000, 5000}, {5000 + 0x100000FFFll, 5000}, {0, 5000}};
  for (const Case& c : cases) EXPECT_EQ(VolumeAt(p, c.sector).layout.bootSector, c.bootSector) << c.sector;
  EXPECT_EQ(VolumeAt(p, 5000).rootCluster, 7u);
  EXPECT_EQ(VolumeAt(p, 5000).lastSector, 5000 + 0x100000FFFll);

  // Drawn again, the first volume comes before the one inside it; the last
  // one drawn (the fallback) is now the first volume.
  Draw(p, Fat16Boot(1000, 0), 100);
  EXPECT_EQ(VolumeAt(p, 450).layout.bootSector, 100);
  EXPECT_EQ(VolumeAt(p, 1100).layout.bootSector, 100);
  EXPECT_EQ(RememberedVolumes(p), 5u) << "a boot sector drawn again is remembered once";
  // A layout set without a drawing (as a reader sees it) is the fallback as it stands.
  SetUpLayout(p, {kFat32, 7000, 7001, 7002, 7003, 1});
  EXPECT_EQ(VolumeAt(p, 1100).layout.bootSector, 7000);
  EXPECT_EQ(VolumeAt(p, 150).layout.bootSector, 100);
}

// The two volumes hold files of the same name and size; the drawing of the
// other volume's boot sector last must not move the directory view, Shift-F5,
// Ctrl-F5 and Alt-F5 into it.
TEST(DrawnVolumes, AVolumeDrawnEarlierKeepsItsLayoutAfterAnotherIsDrawn) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.fat", "fsck.fat", "mcopy", "fls", "istat", "dd", "truncate");
  TempDir dir;
  std::string image = MakePartitionedImage(dir);
  std::vector<Partition> parts = SfdiskPartitions(dir, image);
  auto part = [&](int number) {
    return *std::find_if(parts.begin(), parts.end(), [&](const Partition& p) { return p.number == number; });
  };
  // Each volume gets SAME.BIN of 5 clusters, with contents of its own.
  std::map<int, std::vector<std::uint8_t>> contents;
  for (int number : {1, 5}) {
    std::string volume = dir.File("part" + Dec(number) + ".img");
    std::int64_t clusterBytes = FsckNumber(dir.Must("fsck.fat -v -n '" + volume + "'"), "bytes per cluster");
    contents[number] = PatternBytes(static_cast<std::size_t>(5 * clusterBytes), static_cast<std::uint8_t>(number));
    PutFile(dir, volume, "SAME.BIN", contents[number]);
    dir.Must("dd if=part" + Dec(number) + ".img of=disk.img bs=512 seek=" + Dec(part(number).start) +
             " conv=notrunc status=none");
  }
  struct Case {
    int lookIn, drawnLast;
  };
  for (Case c : {Case{1, 5}, Case{5, 1}}) {
    SCOPED_TRACE("volume " + Dec(c.lookIn) + ", volume " + Dec(c.drawnLast) + " drawn last");
    const Partition look = part(c.lookIn);
    const std::string volume = dir.File("part" + Dec(c.lookIn) + ".img");
    const std::string report = dir.Must("fsck.fat -v -n '" + volume + "'");
    const std::int64_t fatStart = look.start + FsckNumber(report, "First FAT starts at byte", 1);
    const std::int64_t root = look.start + FsckNumber(report, "Root directory starts at byte", 1);
    const std::int64_t data = look.start + FsckNumber(report, "Data area starts at byte", 1);
    const std::int64_t perCluster = FsckNumber(report, "bytes per cluster") / 512;
    std::vector<std::int64_t> file = FileSectors(dir, volume, "SAME.BIN");
    for (std::int64_t& s : file) s += look.start;
    auto clusterOf = [&](std::int64_t sector) { return (sector - data) / perCluster + 2; };
    const std::int64_t cluster = clusterOf(file.front());
    const std::int64_t second = clusterOf(file[static_cast<std::size_t>(perCluster)]);
    const std::int64_t third = clusterOf(file[static_cast<std::size_t>(2 * perCluster)]);

    Harness h;
    LoadImage(h, image);
    h.StartUp();
    h.console.Press(kF5).Line(Dec(look.start)).Press(kF9).Press('2').Press(kEnter);  // to its root directory
    h.console.Press(kF5).Line(Dec(part(c.drawnLast).start)).Press(kF9).Press('2').Press(kEsc);
    h.console.Press(kF5).Line(Dec(root));
    h.Run();
    ASSERT_EQ(ShownLayout(h.program).bootSector, part(c.drawnLast).start) << "the other volume was drawn last";

    EnterOn(h, "\"SAME    .BIN\"");
    EXPECT_EQ(h.program.viewer.currentSector, file.front());
    EXPECT_TRUE(std::equal(contents[c.lookIn].begin(), contents[c.lookIn].begin() + 512,
                           h.program.sectorBuffer.begin()));

    // On the sector screen, from the root directory: Shift-F5 to the file's
    // third cluster, Ctrl-F5 to its entry, Alt-F5 along its chain.
    h.console.Press(kF5).Line(Dec(root)).Press(kShiftF5).Line(Dec(third));
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, file[static_cast<std::size_t>(2 * perCluster)]);
    h.console.Press(kF5).Line(Dec(root)).Press(kCtrlF5).Line(Dec(cluster));
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, fatStart + 2 * cluster / 512);
    EXPECT_EQ(h.program.viewer.cursorOffset, 2 * cluster % 512);
    RunKeys(h, {kAltF5});
    EXPECT_EQ(h.program.viewer.currentSector, fatStart + 2 * second / 512);
    EXPECT_EQ(h.program.viewer.cursorOffset, 2 * second % 512);

    // Sector 0 lies in no volume: Shift-F5 reads the cluster in the one drawn last.
    const std::string lastVolume = dir.File("part" + Dec(c.drawnLast) + ".img");
    const std::string lastReport = dir.Must("fsck.fat -v -n '" + lastVolume + "'");
    h.console.Press(kF5).Line("0").Press(kShiftF5).Line("3");
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, part(c.drawnLast).start +
                                                  FsckNumber(lastReport, "Data area starts at byte", 1) +
                                                  FsckNumber(lastReport, "bytes per cluster") / 512);
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

// A volume whose boot sector was never drawn is read as its partition, by
// the drive's tables, makes it: F9 4 on an exFAT root and F9 3 on a FAT32
// FAT, each while the other volume is the one drawn last.
TEST(DrawnVolumes, AnUndrawnPartitionIsReadAsItsOwnVolume) {
  GLIM2_NEED_TOOLS("sgdisk", "mkfs.fat", "fsck.fat", "mkfs.exfat", "dump.exfat", "dd", "truncate");
  TempDir dir;
  dir.Must("truncate -s 80M disk.img && sgdisk -o -n 1:2048:+36M -t 1:0700 -n 2:0:0 -t 2:0700 disk.img >/dev/null");
  const std::string image = dir.File("disk.img");
  const SgdiskPartition fat = SgdiskInfo(dir, image, 1), exfat = SgdiskInfo(dir, image, 2);
  dir.Must("truncate -s " + Dec(fat.sectors * 512) + " fat.img && mkfs.fat -F 32 -n FATVOL fat.img >/dev/null");
  dir.Must("truncate -s " + Dec(exfat.sectors * 512) + " exfat.img && mkfs.exfat -L EXVOL exfat.img >/dev/null");
  for (auto [name, start] : {std::pair{"fat.img", fat.first}, std::pair{"exfat.img", exfat.first}})
    dir.Must(std::string("dd if=") + name + " of=disk.img bs=512 seek=" + Dec(start) + " conv=notrunc status=none");
  const std::string dump = dir.Must("dump.exfat exfat.img");
  auto dumped = [&](const std::string& key) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(dump, m, std::regex(key + R"([^:]*:\s*(\d+))"))) << key;
    return std::stoll(m[1]);
  };
  const std::int64_t exfatRoot = exfat.first + dumped("Cluster Heap Offset") +
                                 (dumped("Root Cluster") - 2) * (std::int64_t{1} << dumped("Sector per Cluster bits"));
  const std::int64_t fatStart =
      fat.first + FsckNumber(dir.Must("fsck.fat -v -n fat.img"), "First FAT starts at byte", 1);
  const struct {
    const char* name;
    std::int64_t drawn, sector;
    KeyCode view;
    std::vector<std::pair<int, std::string>> rows;  // what a row holds
  } cases[] = {
      {"F9 4 on the exFAT root",
       fat.first,
       exfatRoot,
       '4',
       {{2, "exFAT"},
        {4, "<Метка: EXVOL>"},
        {5, Dec(dumped("Bitmap size")) + "          " + Dec(dumped("Bitmap start cluster"))},
        {6, Dec(dumped("Upcase table size")) + "          " + Dec(dumped("Upcase table start cluster"))}}},
      // The root folder's one cluster ends its chain.
      {"F9 3 on the FAT32 FAT", exfat.first, fatStart, '3', {{2, "─FAT32─"}, {6, "2  0FFFFFF8  конец цепочки"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    LoadImage(h, image);
    h.StartUp();
    h.console.Press(kF5).Line(Dec(c.drawn)).Press(kF9).Press('2').Press(kEsc);
    h.console.Press(kF5).Line(Dec(c.sector)).Press(kF9).Press(c.view);
    h.Run();
    for (const auto& [row, text] : c.rows)
      EXPECT_NE(ShownRow(LastScreen(h), row).find(text), std::string::npos) << ShownRow(LastScreen(h), row);
  }
}

}  // namespace
}  // namespace glim2::test
