// F6 from each view opens the folder that view shows, on volumes made by the
// real tools: a table of (where the user stands, what F6 then shows), the
// sectors and numbers of each place found by sleuthkit (istat, fls, ifind)
// and debugfs, never by our own arithmetic. Right after Shift-F6, F6 selects
// the file (a deleted one too) or opens the view of the structure named.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "editor/tools/folder_place.h"
#include "support/exfat_images.h"
#include "support/ext_images.h"
#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/ntfs_images.h"
#include "support/view_screen.h"
#include "support/xfs_images.h"

namespace glim2::test {
namespace {

// A key, or a line typed at a prompt.
struct Step {
  KeyCode key = 0;
  std::string line = {};
};
// What the user does before F6: go to a sector, then the steps into a view (none: the sector screen).
struct Case {
  std::string what;
  std::int64_t sector;
  std::vector<Step> view;
  std::string expected;  // UTF-8 text the screen right after F6 holds (a path, a selected row, a view's rule)
};

std::string ScreenText(const ScreenModel& screen) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += ShownRow(screen, row) + "\n";
  return text;
}

// Runs each case on a fresh program over `image`; `setup` keys first remember the volume.
void ExpectF6Opens(const std::string& image, const std::vector<KeyCode>& setup, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageProgram program(image);
    for (KeyCode key : setup) program.console.Press(key);
    program.console.Press(kF5).Line(std::to_string(c.sector));
    for (const Step& step : c.view)
      step.line.empty() ? program.console.Press(step.key) : program.console.Line(step.line);
    program.Keys({kF6});
    // The screen F6 drew is the one the first key after it was read on.
    EXPECT_NE(ScreenText(program.console.seen.back()).find(c.expected), std::string::npos)
        << ScreenText(program.console.seen.back());
  }
}

// The number fls -r -p gives `path` ("docs/deep"), with -d: of a deleted entry.
std::string FlsNumber(const TempDir& dir, const std::string& image, const std::string& path, bool deleted = false) {
  std::istringstream lines(dir.Must("fls -r -p " + std::string(deleted ? "-d " : "") + "'" + image + "'"));
  static const std::regex line(R"(^\S+ (\* )?(\d+)[^:]*:\t(.*)$)");
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line) && m[3] == path) return m[2];
  }
  ADD_FAILURE() << path << " not listed by fls";
  return "0";
}

// istat's sectors of the file or folder fls names `path`.
std::vector<std::int64_t> IstatSectors(const TempDir& dir, const std::string& image, const std::string& path,
                                       bool deleted = false) {
  std::string report = dir.Must("istat '" + image + "' " + FlsNumber(dir, image, path, deleted));
  std::vector<std::int64_t> sectors;
  std::istringstream rest(report.substr(report.find("Sectors:") + 8));
  for (std::int64_t s; rest >> s;) sectors.push_back(s);
  return sectors;
}

std::vector<Step> Keys(std::initializer_list<KeyCode> keys) {
  std::vector<Step> steps;
  for (KeyCode key : keys) steps.push_back({key});
  return steps;
}

TEST(FolderOpening, FatViewsAndOwnersOpenTheirFolders) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "istat", "fls");
  TempDir dir;
  // deep/ spans many one-sector clusters; gone.txt is deleted with its clusters kept.
  dir.Must(
      "mkdir -p tree/docs/deep && for i in $(seq 1 120); do echo $i > \"tree/docs/deep/long name $i.txt\"; done && "
      "echo b > tree/docs/b.txt && head -c 3000 /dev/urandom > tree/docs/gone.txt");
  std::string image = MakeFatImage(dir, "fat.img", 32, 140000, 1);
  dir.Must("mcopy -s -i fat.img tree/docs :: && mdel -i fat.img ::docs/gone.txt");
  std::vector<std::int64_t> deep = IstatSectors(dir, image, "docs/deep");
  std::vector<std::int64_t> b = IstatSectors(dir, image, "docs/b.txt");
  ASSERT_GT(deep.size(), 10u);
  const std::int64_t goneSector = IstatSectors(dir, image, "docs/_one.txt", true).at(0);
  const std::int64_t fatSector = std::stoll(FsstatValue(dir.Must("fsstat fat.img"), "* FAT 0"));
  ExpectF6Opens(image, {kF9, '2', kEsc},
                {
                    {"a sector of a folder's chain, on the sector screen", deep[7], {}, "Путь: /docs/deep"},
                    {"the directory view on it", deep[7], Keys({kF9, '4'}), "Путь: /docs/deep"},
                    {"the directory view on the root's", 0, Keys({kF9, '4'}), "Путь: /\n"},
                    {"a file's sector: the root", b[0], {}, "Путь: /\n"},
                    {"Shift-F6 on a file's sector", b[0], Keys({kShiftF6}), " > b.txt"},
                    {"Shift-F6 where a deleted file lay", goneSector, Keys({kShiftF6}), " >*_one.txt"},
                    {"Shift-F6 on the FAT", fatSector + 1, Keys({kShiftF6}), "F─A─T"},
                    {"Shift-F6 on the boot sector", 0, Keys({kShiftF6}), "B─O─O─T"},
                });
}

TEST(FolderOpening, ExFatDirectorySectorsOpenTheirFolders) {
  GLIM2_NEED_TOOLS("istat", "fls");
  TempDir dir;
  std::vector<ExFatStep> steps = {{ExFatStep::kMkdir, "docs"}, {ExFatStep::kMkdir, "docs/deep"}};
  for (int i = 1; i <= 150; ++i) steps.push_back({ExFatStep::kWrite, "docs/deep/long name " + std::to_string(i), {}});
  if (std::string why = MakeExFatImage(dir, "exfat.img", 32, 4096, steps); !why.empty()) GTEST_SKIP() << why;
  const std::string image = dir.File("exfat.img");
  std::vector<std::int64_t> deep = IstatSectors(dir, image, "docs/deep");
  ASSERT_GT(deep.size(), 16u);
  ExpectF6Opens(image, {kF9, '2', kEsc},
                {
                    {"a sector of a folder's second cluster, on the sector screen", deep[9], {}, "Путь: /docs/deep"},
                    {"the directory view on it", deep[9], Keys({kF9, '4'}), "Путь: /docs/deep"},
                });
}

TEST(FolderOpening, ExtViewsAndOwnersOpenTheirFolders) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs");
  TempDir dir;
  dir.Must(
      "mkdir -p tree/docs/many && for i in $(seq 1 400); do echo $i > tree/docs/many/file_$i.txt; done && "
      "echo b > tree/docs/b.txt");
  dir.Must("mke2fs -q -F -t ext4 -b 1024 -d tree ext.img 8M 2>/dev/null");
  const std::string image = dir.File("ext.img");
  // The first number debugfs gives after `before`.
  auto number = [&](const std::string& request, const std::string& before = "") {
    std::smatch m;
    std::string out = Debugfs(dir, image, request);
    EXPECT_TRUE(std::regex_search(out, m, std::regex(before + R"((\d+))"))) << out;
    return m.empty() ? 0 : std::stoll(m[1].str());
  };
  const std::int64_t b = number("stat /docs/b.txt", "Inode: ");
  const std::int64_t bBlock = number("bmap /docs/b.txt 0"), manyBlock = number("bmap /docs/many 3");
  const std::int64_t tableBlock = number("imap /docs/b.txt", "block ");
  ExpectF6Opens(
      image, {kF5, '2', kEnter, kF9, '8', kEsc},
      {
          {"the inode view of a file", 2, {{kF9}, {'8'}, {kEnter}, {kShiftF5}, {0, std::to_string(b)}}, " > b.txt"},
          {"a folder's block without \".\"", manyBlock * 2, Keys({kF9, '4'}), "Путь: /docs/many"},
          {"Shift-F6 on a file's block", bBlock * 2, Keys({kShiftF6}), " > b.txt"},
          {"Shift-F6 on the superblock", 2, Keys({kShiftF6}), "E─X─T───S─U─P─E─R─B─L─O─C─K"},
          {"Shift-F6 on the inode table", tableBlock * 2, Keys({kShiftF6}), "I─N─O─D─E"},
      });
}

TEST(FolderOpening, NtfsIndexNodesAndRecordsOpenTheirFolders) {
  GLIM2_NEED_TOOLS("ntfsinfo", "fls", "istat");
  TempDir dir;
  const std::string steps =
      "mkdir many && for i in $(seq 1 300); do echo $i > many/file_$i.txt; done && echo x > many/x.txt";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 64, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  const std::string image = dir.File("ntfs.img");
  const std::int64_t cluster = std::stoll(NtfsVolumeValue(dir, image, "Cluster Size")) / 512;
  auto firstLcn = [&](std::uint64_t record, const std::string& type) {
    for (const NtfsInfoAttribute& a : NtfsInfoOf(dir, image, record).attributes)
      if (a.typeName == type && !a.runs.empty()) return a.runs.front().lcn;
    ADD_FAILURE() << type << " of record " << record << " has no runs";
    return std::int64_t{0};
  };
  const std::uint64_t many = std::stoull(FlsNumber(dir, image, "many"));
  const std::int64_t node = firstLcn(many, "$INDEX_ALLOCATION") * cluster;
  // The second sector of record 5 (the root), of 1024 bytes: its record's view.
  const std::int64_t root = firstLcn(0, "$DATA") * cluster + 5 * 2 + 1;
  const std::int64_t logFile = firstLcn(2, "$DATA") * cluster + 3;
  ExpectF6Opens(image, {kF9, '2', kEsc},
                {
                    {"an index node of the folder", node, Keys({kF9, '7'}), "Путь: /many"},
                    {"Shift-F6 on an $MFT record", root, Keys({kShiftF6}), "M─F─T───R─E─C─O─R─D"},
                    {"Shift-F6 on $LogFile's data", logFile, Keys({kShiftF6}), "Номер записи: 2"},
                });
  // A node whose entries name no folder (all of them gone) is the folder's whose $INDEX_ALLOCATION holds it.
  ImageProgram program(image);
  const Volume volume = RememberVolumeAtStart(program);
  FolderPlace place =
      FolderPlaceOf(program.program, volume, {volume.firstSector, static_cast<std::uint64_t>(node), true});
  ASSERT_EQ(place.path.size(), 2u);
  EXPECT_EQ(place.path.back().hostName, "many");
}

TEST(FolderOpening, XfsInodesAndOwnersOpenTheirFolders) {
  GLIM2_NEED_TOOLS("mkfs.xfs", "xfs_db");
  TempDir dir;
  std::string why;
  const std::string image = MakeXfsImage(dir, "xfs.img", "-b size=4096 -i size=512", why);
  if (image.empty()) GTEST_SKIP() << why;
  // sf/f2's inode, as ls -ai on the mount (or xfs_db's ls) gave it.
  std::string file;
  std::ifstream listed(dir.File("ls-sf.txt"));
  for (std::string inode, name; listed >> inode >> name;)
    if (name == "f2") file = inode;
  ASSERT_FALSE(file.empty());
  const std::string folder = std::to_string(XfsInodeOf(dir, "many"));
  // The AGF of group 0: the sector xfs_db's "agf 0" stands at ("current daddr is N").
  std::smatch m;
  const std::string at = XfsDb(dir, image, {"agf 0", "daddr"});
  ASSERT_TRUE(std::regex_search(at, m, std::regex(R"(daddr is (\d+))"))) << at;
  const std::int64_t agf = std::stoll(m[1].str());
  ExpectF6Opens(image, {kF9, 's', kEsc},
                {
                    {"the inode view of a file", 0, {{kF9}, {'s'}, {kShiftF5}, {0, file}}, " > f2"},
                    {"the inode view of a folder", 0, {{kF9}, {'s'}, {kShiftF5}, {0, folder}}, "Путь: /many"},
                    {"Shift-F6 on the AGF", agf, Keys({kShiftF6}), "X─F─S───A─G"},
                });
}

// Outside every volume, the partition table.
TEST(FolderOpening, OwnerOutsideVolumesOpensThePartitionTable) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.fat");
  TempDir dir;
  ExpectF6Opens(MakePartitionedImage(dir), {}, {{"Shift-F6 on the MBR", 0, Keys({kShiftF6}), "M─A─S─T─E─R───B─O─O─T"}});
}

}  // namespace
}  // namespace glim2::test
