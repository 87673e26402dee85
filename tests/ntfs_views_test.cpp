// The NTFS views on volumes made by mkntfs and filled through ntfs-3g: every
// number checked against ntfsinfo, fls, istat, ntfsls and ntfscluster, every
// Enter by the sector it reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "base/cp866.h"
#include "support/ntfs_suite.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }
std::int64_t HexValue(const std::string& text) { return std::stoll(text, nullptr, 0); }

// One volume filled the ways the views must read: a fragmented MFT (the
// volume filled with files, every other one then removed), a file of many
// fragments in the holes left, a resident file with a named stream, a sparse
// file, a large file, a Cyrillic name, and a folder of 300 files, one of
// them removed again.
constexpr const char* kSteps = R"(
echo "hello ntfs" > small.txt
echo "stream data" > 'small.txt:поток'
truncate -s 1M sparse.bin
dd if=/dev/urandom of=sparse.bin bs=4096 seek=128 count=1 conv=notrunc status=none
echo "привет" > 'привет мир.txt'
mkdir many
for k in $(seq 1 300); do echo $k > many/file$k.txt; done
echo gone > many/gone.txt
sync
rm many/gone.txt
)";

struct NtfsVolumeFixture : NtfsImageSuite<NtfsVolumeFixture> {
  static std::string Steps() { return FragmentedFileSteps("frag.bin", 65536) + kSteps; }
  std::int64_t clusterSectors = 0;

  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    GLIM2_NEED_TOOLS("fls", "istat", "ntfsls", "ntfscluster");
    LoadImage(h, image);
    h.StartUp();
    clusterSectors = std::stoll(NtfsVolumeValue(*dir, image, "Cluster Size")) / 512;
  }
  // The boot sector view of sector 0, which remembers the volume, then `keys`.
  void FromBootSector(std::initializer_list<KeyCode> keys) {
    h.console.Press(kF5).Line("0");
    h.console.Press(kF9).Press('2');
    RunKeys(h, keys);
  }
  // Record `inode` in the record view, reached from the boot sector, then `keys`.
  void Record(std::uint64_t inode, std::vector<KeyCode> keys = {}) {
    PressToRecord(inode);
    for (KeyCode k : keys) h.console.Press(k);
    RunKeys(h, {});
  }
  // The value after `label` up to the next double blank.
  std::string Value(std::string_view label) const {
    std::string v = LabelValue(LastScreen(h), label);
    return v.substr(0, v.find("  "));
  }
  // The attribute rows that stand on the screen: from the list title on.
  std::string SelectedRow() const {
    for (int row = 1; row <= kScreenRows; ++row)
      if (ShownRow(LastScreen(h), row).rfind(" >", 0) == 0) return ShownRow(LastScreen(h), row);
    return "";
  }
};

// The runs a record view shows (decimal VCN, LCN or "разрежен", length), in order.
std::vector<std::string> ShownRuns(const ScreenModel& s) {
  std::vector<std::string> runs;
  bool after = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = ShownRow(s, row);
    if (after && !text.empty()) {
      std::istringstream words(text.substr(3));
      std::string vcn, lcn, length;
      words >> vcn >> lcn >> length;
      runs.push_back(vcn + " " + lcn + " " + length);
    }
    after = after || text.find("Нач.VCN") != std::string::npos;
  }
  return runs;
}

std::string TypeHex(std::uint32_t type) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", type);
  return text;
}

TEST_F(NtfsVolumeFixture, BootSectorEnterLeadsToMftAndCtrlEnterToItsMirror) {
  const std::int64_t mft = std::stoll(NtfsVolumeValue(*dir, image, "LCN of Data Attribute for FILE_MFT"));
  const std::int64_t mirr = std::stoll(NtfsVolumeValue(*dir, image, "LCN of Data Attribute for File_MFTMirr"));
  FromBootSector({kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, mft * clusterSectors);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ──────────────────────M─F─T───R─E─C─O─R─D")) << ShownRow(LastScreen(h), 2);
  EXPECT_EQ(Value("Номер записи: "), "0");
  FromBootSector({kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, mirr * clusterSectors);
  EXPECT_EQ(Value("Номер записи: "), "0");
  // The cluster commands ring on the NTFS volume: it has no FAT.
  for (KeyCode key : {kShiftF5, kCtrlF5, kAltF5}) {
    const int bells = h.console.screen.bells;
    RunKeys(h, {key});
    EXPECT_EQ(h.console.screen.bells - bells, 1) << key;
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(NtfsVolumeFixture, RecordsAgreeWithNtfsinfo) {
  for (const char* path : {"$MFT", "small.txt", "frag.bin", "sparse.bin", "привет мир.txt", "many"}) {
    SCOPED_TRACE(path);
    const std::uint64_t inode = std::string(path) == "$MFT" ? 0 : FlsInode(*dir, image, path);
    const NtfsInfo info = NtfsInfoOf(*dir, image, inode);
    Record(inode);
    EXPECT_EQ(Value("Номер записи: "), Dec(static_cast<std::int64_t>(inode)));
    EXPECT_EQ(Value("LSN: "), Dec(HexValue(info.header.at("LogFile Seq. Number"))));
    EXPECT_EQ(Value("Номер посл-ности: "), info.header.at("MFT Record Seq. Numb."));
    EXPECT_EQ(Value("Число ссылок: "), info.header.at("Number of Hard Links"));
    EXPECT_EQ(Value("Смещ. атрибутов: "), info.header.at("Attribute Offset"));
    EXPECT_EQ(Value("Занято байт: "), info.header.at("Bytes Used"));
    EXPECT_EQ(Value("Выделено байт: "), info.header.at("Bytes Allocated"));
    EXPECT_EQ(Value("След. id атрибута: "), info.header.at("Next Attribute Instance"));
    EXPECT_EQ(Value("Флаги: "), std::string(path) == "many" ? "0003 (занята, каталог)" : "0001 (занята)")
        << info.header.at("MFT Record Flags");
    for (std::size_t i = 0; i < info.attributes.size(); ++i) {
      const NtfsInfoAttribute& a = info.attributes[i];
      SCOPED_TRACE(a.typeName + " " + a.name);
      Record(inode, std::vector<KeyCode>(i, kDown));
      std::istringstream row(SelectedRow().substr(2));
      std::string type, typeName;
      row >> type >> typeName;
      EXPECT_EQ(type, TypeHex(a.type));
      EXPECT_EQ(typeName, a.typeName);
      const bool resident = a.values.at("Resident") == "Yes";
      EXPECT_NE(SelectedRow().find(resident ? " резидентный" : "нерезидентный"), std::string::npos);
      EXPECT_TRUE(SelectedRow().ends_with(" " + a.values.at("Data size"))) << SelectedRow();
      if (!a.name.empty()) {
        EXPECT_NE(SelectedRow().find(" " + a.name + " "), std::string::npos) << SelectedRow();
      }
      if (a.typeName == "$FILE_NAME") {
        EXPECT_EQ(LabelValue(LastScreen(h), "Имя: "), "\"" + a.fileName + "\"");
        EXPECT_EQ(Value("Родитель: ").substr(0, Value("Родитель: ").find(',')), a.values.at("Parent directory"));
        EXPECT_EQ(Value("Размер: "), a.values.at("Data Size"));
        EXPECT_EQ(Value("Выделено: "), a.values.at("Allocated Size"));
        // The four times as istat gives those of the (first) $FILE_NAME.
        std::string report = dir->Must("istat '" + image + "' " + Dec(static_cast<std::int64_t>(inode)));
        report = report.substr(report.find("$FILE_NAME Attribute Values:"));
        const std::pair<const char*, const char*> times[] = {{"Created:", "Создан: "},
                                                             {"File Modified:", "Изменён: "},
                                                             {"MFT Modified:", "Запись изм.: "},
                                                             {"Accessed:", "Доступ: "}};
        for (auto [istat, label] : times) {
          std::smatch m;
          std::string after = report.substr(report.find(istat));
          ASSERT_TRUE(std::regex_search(after, m, std::regex(R"((\d{4})-(\d\d)-(\d\d) (\d\d:\d\d:\d\d))")));
          EXPECT_EQ(Value(label), m[3].str() + "." + m[2].str() + "." + m[1].str() + " " + m[4].str()) << istat;
        }
      }
      if (!resident) {
        std::vector<std::string> expected;
        for (const NtfsInfoRun& r : a.runs)
          expected.push_back(Dec(r.vcn) + " " + (r.lcn < 0 ? "разрежен" : Dec(r.lcn)) + " " + Dec(r.length));
        std::vector<std::string> shown = ShownRuns(LastScreen(h));
        ASSERT_FALSE(shown.empty());
        expected.resize(std::min(expected.size(), shown.size()));
        EXPECT_EQ(shown, expected);
      }
    }
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(NtfsVolumeFixture, EnterOnDataRunsReachesTheClustersNtfsclusterNames) {
  const std::uint64_t inode = FlsInode(*dir, image, "frag.bin");
  const NtfsInfo info = NtfsInfoOf(*dir, image, inode);
  auto data = std::find_if(info.attributes.begin(), info.attributes.end(),
                           [](const NtfsInfoAttribute& a) { return a.typeName == "$DATA" && a.name.empty(); });
  ASSERT_NE(data, info.attributes.end());
  ASSERT_GE(data->runs.size(), 3u) << "frag.bin is fragmented";
  const int row = static_cast<int>(data - info.attributes.begin());
  // Enter: the first run; Tab chooses the next one, Enter goes there.
  for (std::size_t run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    std::vector<KeyCode> keys(static_cast<std::size_t>(row), kDown);
    keys.insert(keys.end(), run > 0 ? run + 1 : 0, kTab);
    keys.push_back(kEnter);
    Record(inode, keys);
    const std::int64_t lcn = data->runs[run].lcn;
    EXPECT_EQ(h.program.viewer.currentSector, lcn * clusterSectors);
    std::string owner = dir->Must("ntfscluster -c " + Dec(lcn) + " '" + image + "'");
    EXPECT_NE(owner.find("Inode " + Dec(static_cast<std::int64_t>(inode)) + " "), std::string::npos) << owner;
  }
  // Enter on the $FILE_NAME: the parent folder's record, the root (5).
  const int fileName =
      static_cast<int>(std::find_if(info.attributes.begin(), info.attributes.end(),
                                    [](const NtfsInfoAttribute& a) { return a.typeName == "$FILE_NAME"; }) -
                       info.attributes.begin());
  std::vector<KeyCode> toName(static_cast<std::size_t>(fileName), kDown);
  toName.push_back(kEnter);
  Record(inode, toName);
  EXPECT_EQ(Value("Номер записи: "), "5");
  // Ctrl-PgDn and Ctrl-PgUp: the neighbouring records, through the fragmented MFT.
  const NtfsInfo mft = NtfsInfoOf(*dir, image, 0);
  ASSERT_GE(mft.attributes[2].runs.size(), 2u) << "the MFT is fragmented";
  const std::int64_t firstRunRecords = mft.attributes[2].runs[0].length * clusterSectors / 2;
  Record(static_cast<std::uint64_t>(firstRunRecords - 1), {kCtrlPgDn});
  EXPECT_EQ(Value("Номер записи: "), Dec(firstRunRecords));
  EXPECT_EQ(h.program.viewer.currentSector, mft.attributes[2].runs[1].lcn * clusterSectors);
  Record(static_cast<std::uint64_t>(firstRunRecords), {kCtrlPgUp});
  EXPECT_EQ(Value("Номер записи: "), Dec(firstRunRecords - 1));
  // Ctrl-Enter on an extension record: its base record. frag.bin's record is
  // made one of the root folder's (5, sequence 5) in the drive's copy.
  Record(inode);
  const std::size_t header = static_cast<std::size_t>(h.program.viewer.currentSector) * 512;
  for (int i = 0; i < 8; ++i) h.disk.bytes[header + 0x20 + i] = static_cast<std::uint8_t>((5 | 5ull << 48) >> (8 * i));
  h.Remember();
  Record(inode, {kCtrlEnter});
  EXPECT_EQ(Value("Номер записи: "), "5");
  Record(inode);
  EXPECT_EQ(Value("Базовая запись: "), "5, посл. 5");
  // A record past the MFT's runs says so.
  Record(1000000);
  EXPECT_NE(LabelValue(LastScreen(h), "Записи 1000000 "), "<missing>");
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(NtfsVolumeFixture, FolderIndexAgreesWithNtfslsAndFls) {
  std::set<std::string> names;
  std::istringstream listing(dir->Must("ntfsls '" + image + "' -p /many"));
  for (std::string line; std::getline(listing, line);) names.insert(line);
  const std::uint64_t many = FlsInode(*dir, image, "many");
  const NtfsInfo info = NtfsInfoOf(*dir, image, many);
  const int root =
      static_cast<int>(std::find_if(info.attributes.begin(), info.attributes.end(),
                                    [](const NtfsInfoAttribute& a) { return a.typeName == "$INDEX_ROOT"; }) -
                       info.attributes.begin());
  std::vector<KeyCode> toRoot(static_cast<std::size_t>(root), kDown);
  toRoot.push_back(kEnter);
  Record(many, toRoot);
  EXPECT_EQ(LabelValue(LastScreen(h), "Корень индекса записи: "), Dec(static_cast<std::int64_t>(many)));
  // Each entry's record number is the one fls gives its name; the nodes below
  // are reached with Ctrl-Enter, and their entries too are in the folder.
  const std::regex entry(R"(^ (.)(.)\s+(\S+)\s+(\S+) "([^"]+)\"\s+(\d+)(.*)$)");
  auto checkEntries = [&](int& checked) {
    for (int row = 1; row <= kScreenRows; ++row) {
      std::smatch m;
      std::string text = ShownRow(LastScreen(h), row);
      if (!std::regex_match(text, m, entry) || m[2] == "*") continue;
      EXPECT_TRUE(names.count(m[5])) << m[5];
      if (checked++ < 3) {
        EXPECT_EQ(m[3].str(), Dec(static_cast<std::int64_t>(FlsInode(*dir, image, "many/" + m[5].str()))));
      }
    }
  };
  int checked = 0;
  checkEntries(checked);  // a large folder's root may hold no name, only the way down
  toRoot.push_back(kCtrlEnter);
  Record(many, toRoot);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─────────────────────────I─N─D─E─X───N─O─D─E"))
      << ShownRow(LastScreen(h), 2);
  EXPECT_EQ(LabelValue(LastScreen(h), "Сигнатура: "), "\"INDX\"");
  int below = 0;
  checkEntries(below);
  EXPECT_GT(below, 0);
  // gone.txt, removed, sorts after every other name: the end entry moved up
  // over its header, its key stays in the slack of the last leaf ("?" for
  // the file it no longer names); fls -d names it deleted.
  std::string deleted = dir->Must("fls -d '" + image + "' " + Dec(static_cast<std::int64_t>(many)));
  ASSERT_NE(deleted.find(":\tgone.txt"), std::string::npos) << deleted;
  std::vector<KeyCode> toLast = toRoot;
  toLast.insert(toLast.end(), {kEnd, kCtrlEnter, kEnd});  // the deleted follow the live entries
  Record(many, toLast);
  bool shown = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::smatch m;
    std::string text = ShownRow(LastScreen(h), row);
    shown = shown || (std::regex_match(text, m, entry) && m[2] == "*" && m[3] == "?" && m[5] == "gone.txt");
  }
  EXPECT_TRUE(shown);
  // Enter on the first entry opens its record.
  toRoot.push_back(kEnter);
  Record(many, toRoot);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ──────────────────────M─F─T───R─E─C─O─R─D")) << ShownRow(LastScreen(h), 2);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// Volumes of other cluster and record sizes, as mkntfs leaves them.
TEST(NtfsGeometries, EveryClusterAndRecordSizeReachesTheRootFolder) {
  struct Case {
    const char* options;
    int megabytes;
  };
  const Case cases[] = {{"-c 512", 16}, {"-c 65536", 64}, {"-s 4096 -c 4096", 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    if (std::string why = MakeNtfsImage(dir, "ntfs.img", c.megabytes, c.options); !why.empty()) GTEST_SKIP() << why;
    GLIM2_NEED_TOOLS("fls");
    const std::string image = dir.File("ntfs.img");
    const std::int64_t cluster = std::stoll(NtfsVolumeValue(dir, image, "Cluster Size"));
    const std::string recordSize = NtfsVolumeValue(dir, image, "MFT Record Size");
    const std::int64_t mft = std::stoll(NtfsVolumeValue(dir, image, "LCN of Data Attribute for FILE_MFT"));
    Harness h{16};
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2', kEnter});
    EXPECT_EQ(h.program.viewer.currentSector, mft * cluster / 512);
    EXPECT_EQ(LabelValue(LastScreen(h), "Выделено байт: "), recordSize);
    EXPECT_EQ(LabelValue(LastScreen(h), "Сигнатура: ").substr(0, 6), "\"FILE\"");
    // F9 6 opens the record view on the sector, Shift-F5 finds record 5 there.
    h.console.Press(kF9).Press('6').Press(kShiftF5).Line("5");
    RunKeys(h, {});
    EXPECT_EQ(LabelValue(LastScreen(h), "Номер записи: "), "5");
    const NtfsInfo info = NtfsInfoOf(dir, image, 5);
    int root = 0;
    while (root < static_cast<int>(info.attributes.size()) && info.attributes[root].typeName != "$INDEX_ROOT") ++root;
    h.console.Press(kF9).Press('6');
    for (int i = 0; i < root; ++i) h.console.Press(kDown);
    // The root of a new volume keeps its names in the index record below:
    // its VCN counts clusters, or 512-byte blocks where clusters are larger.
    RunKeys(h, {kEnter, kCtrlEnter});
    EXPECT_EQ(LabelValue(LastScreen(h), "Сигнатура: "), "\"INDX\"");
    std::string listing = dir.Must("fls '" + image + "'");
    int shown = 0;
    const std::regex entry(R"(^ [ >] +\d+ +\d+ "([^"]+)\".*$)");
    for (int row = 1; row <= kScreenRows; ++row) {
      std::smatch m;
      std::string text = ShownRow(LastScreen(h), row);
      if (!std::regex_match(text, m, entry)) continue;
      std::string name = m[1];
      if (name == ".") continue;
      // fls names $Secure by its streams only ("$Secure:$SDS").
      const bool listed = listing.find(":\t" + name + "\n") != std::string::npos ||
                          listing.find(":\t" + name + ":") != std::string::npos;
      EXPECT_TRUE(listed) << name;
      ++shown;
    }
    EXPECT_GT(shown, 5);
  }
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// F9 6 on the second sector of a record (where a search may hit) shows the
// record that holds it, found through the runs of $MFT as ntfsinfo lists them;
// the current sector stays.
TEST_F(NtfsVolumeFixture, ARecordOpensFromASectorInsideIt) {
  const std::uint64_t recordBytes = std::stoull(NtfsVolumeValue(*dir, image, "MFT Record Size"));
  const NtfsInfo mft = NtfsInfoOf(*dir, image, 0);
  for (const char* path : {"small.txt", "frag.bin", "many/file300.txt"}) {
    SCOPED_TRACE(path);
    const std::uint64_t inode = FlsInode(*dir, image, path);
    const std::int64_t byte = static_cast<std::int64_t>(inode * recordBytes + 512);
    const std::int64_t vcn = byte / (clusterSectors * 512), within = byte % (clusterSectors * 512);
    std::int64_t sector = -1;
    for (const NtfsInfoAttribute& a : mft.attributes)
      for (const NtfsInfoRun& r : a.runs)
        if (a.typeName == "$DATA" && r.lcn >= 0 && vcn >= r.vcn && vcn < r.vcn + r.length)
          sector = (r.lcn + vcn - r.vcn) * clusterSectors + within / 512;
    ASSERT_GE(sector, 0);
    FromBootSector({});
    h.console.Press(kF5).Line(Dec(sector)).Press(kF9).Press('6');
    RunKeys(h, {});
    EXPECT_EQ(Value("Номер записи: "), Dec(static_cast<std::int64_t>(inode)));
    EXPECT_EQ(Value("Сигнатура: "), "\"FILE\"");
    EXPECT_EQ(h.program.viewer.currentSector, sector);
  }
}

}  // namespace
}  // namespace glim2::test
