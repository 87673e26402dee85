// What NTFS keeps outside a record's own bytes, on a volume of 1 KiB
// clusters filled through ntfs-3g: an attribute list too long for its record
// (a file of 400 names), read through its runs and checked against istat, and
// index records whose four clusters are not consecutive (a folder grown into
// the holes every other removed file left), read through the folder's runs
// and checked against istat and fls.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "base/cp866.h"
#include "support/ntfs_suite.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }

constexpr const char* kSteps = R"(
mkdir many fill links
s=$(printf '%3072s' x)
i=0
while printf '%s' "$s" > fill/f$i 2>/dev/null; do i=$((i+1)); done
rm -f fill/f$i
for j in $(seq 0 2 $i); do rm -f fill/f$j; done
for k in $(seq 1 300); do echo $k > many/file_with_a_name_$k.txt; done
echo linked > target.txt
for k in $(seq 1 400); do ln target.txt links/another_name_for_the_target_$k; done
)";

struct NtfsSpreadFixture : NtfsImageSuite<NtfsSpreadFixture> {
  static void SetUpTestSuite() {
    dir = new TempDir;
    skip = MakeNtfsImage(*dir, "ntfs.img", 16, "-c 1024", kSteps);
    image = dir->File("ntfs.img");
  }
  void SetUp() override {
    if (!skip.empty()) GTEST_SKIP() << skip;
    GLIM2_NEED_TOOLS("istat", "fls", "ifind");
    LoadImage(h, image);
    h.StartUp();
  }
  // The keys from record `inode`'s view to its attribute of `typeName`, by
  // the order ntfsinfo lists them in.
  std::vector<KeyCode> ToAttribute(std::uint64_t inode, const std::string& typeName) const {
    const NtfsInfo info = NtfsInfoOf(*dir, image, inode);
    auto found = std::find_if(info.attributes.begin(), info.attributes.end(),
                              [&](const NtfsInfoAttribute& a) { return a.typeName == typeName; });
    EXPECT_NE(found, info.attributes.end()) << typeName;
    return std::vector<KeyCode>(static_cast<std::size_t>(found - info.attributes.begin()), kDown);
  }
};

// "type record VCN" of each line istat gives under "$ATTRIBUTE_LIST Attribute Values:".
std::vector<std::string> IstatListEntries(const TempDir& dir, const std::string& image, std::uint64_t inode) {
  std::istringstream report(dir.Must("istat '" + image + "' " + Dec(static_cast<std::int64_t>(inode))));
  const std::regex entry(R"(^Type: (\d+)-\d+\s+MFT Entry: (\d+)\s+VCN: (\d+))");
  std::vector<std::string> entries;
  bool in = false;
  for (std::string line; std::getline(report, line);) {
    std::smatch m;
    if (in && std::regex_search(line, m, entry)) {
      char type[8];
      std::snprintf(type, sizeof type, "%02X", std::stoi(m[1]));
      entries.push_back(std::string(type) + " " + m[2].str() + " " + m[3].str());
    }
    in = in || line.rfind("$ATTRIBUTE_LIST Attribute Values", 0) == 0;
    if (in && line.empty()) break;
  }
  return entries;
}

// The clusters istat lists for the attribute whose line begins with `type`
// ("Type: $INDEX_ALLOCATION"), in order.
std::vector<std::int64_t> IstatClusters(const std::string& report, const std::string& type) {
  std::vector<std::int64_t> clusters;
  std::istringstream lines(report.substr(report.find(type)));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("Type:", 0) != 0) {
    std::istringstream words(line);
    for (std::int64_t c; words >> c;) clusters.push_back(c);
  }
  return clusters;
}

// The attribute-list entry Tab chose on a screen, as "type record VCN".
std::string ChosenListEntry(const ScreenModel& s) {
  const std::regex row(R"(^ >\s+([0-9A-F]{2}) \S+\s+(\d+)  (\d+), посл\. \d+$)");
  bool below = false;
  for (int r = 1; r <= kScreenRows; ++r) {
    const std::string text = ShownRow(s, r);
    std::smatch m;
    if (below && std::regex_match(text, m, row)) return m[1].str() + " " + m[3].str() + " " + m[2].str();
    below = below || text.find("Тип Атрибут") != std::string::npos;
  }
  return "";
}

TEST_F(NtfsSpreadFixture, ANonResidentAttributeListShowsItsEntries) {
  const std::uint64_t target = FlsInode(*dir, image, "target.txt");
  const std::vector<std::string> expected = IstatListEntries(*dir, image, target);
  ASSERT_GT(expected.size(), 400u);
  ASSERT_NE(dir->Must("istat '" + image + "' " + Dec(static_cast<std::int64_t>(target)))
                .find("$ATTRIBUTE_LIST (32-8)   Name: N/A   Non-Resident"),
            std::string::npos)
      << "ntfs-3g kept the list in its record";
  PressToRecord(target);
  for (KeyCode k : ToAttribute(target, "$ATTRIBUTE_LIST")) h.console.Press(k);
  for (std::size_t i = 0; i < expected.size(); ++i) h.console.Press(kTab);
  RunKeys(h, {});
  // Each Tab moves the choice, and the window with it, to the next entry.
  const std::vector<ScreenModel>& seen = h.console.seen;
  ASSERT_GE(seen.size(), expected.size());
  std::vector<std::string> shown;
  for (std::size_t i = seen.size() - expected.size(); i < seen.size(); ++i) shown.push_back(ChosenListEntry(seen[i]));
  EXPECT_EQ(shown, expected);
  // Enter on the entry chosen opens the record that holds its attribute: an
  // extension record of the file.
  auto other = std::find_if(expected.begin(), expected.end(),
                            [&](const std::string& e) { return e.find(" " + Dec(target) + " ") == std::string::npos; });
  ASSERT_NE(other, expected.end());
  PressToRecord(target);
  for (KeyCode k : ToAttribute(target, "$ATTRIBUTE_LIST")) h.console.Press(k);
  for (auto i = expected.begin(); i <= other; ++i) h.console.Press(kTab);
  RunKeys(h, {kEnter});
  EXPECT_EQ(LabelValue(LastScreen(h), "Номер записи: "), other->substr(3, other->rfind(' ') - 3));
  EXPECT_EQ(LabelValue(LastScreen(h), "Базовая запись: ").substr(0, Dec(target).size() + 1), Dec(target) + ",");
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// The folder's first index record whose four clusters are not consecutive,
// opened by F9 7 on its first sector: read through the folder's runs, its
// update sequence matches and every name it holds is one fls lists there.
// With the folder's record unreadable, the view says its clusters were read
// as they follow.
TEST_F(NtfsSpreadFixture, AnIndexRecordInClustersApartIsReadThroughItsFolder) {
  const std::uint64_t many = FlsInode(*dir, image, "many");
  const std::vector<std::int64_t> clusters = IstatClusters(
      dir->Must("istat '" + image + "' " + Dec(static_cast<std::int64_t>(many))), "Type: $INDEX_ALLOCATION");
  constexpr std::size_t kPerRecord = 4;  // 4 KiB records of 1 KiB clusters
  std::size_t spread = 0;
  auto apart = [&](std::size_t k) {
    for (std::size_t i = 1; i < kPerRecord; ++i)
      if (clusters[k + i] != clusters[k] + static_cast<std::int64_t>(i)) return true;
    return false;
  };
  while (spread + kPerRecord <= clusters.size() && !apart(spread)) spread += kPerRecord;
  ASSERT_LE(spread + kPerRecord, clusters.size()) << "ntfs-3g kept every index record in consecutive clusters";
  std::set<std::string> names;
  std::istringstream listing(dir->Must("fls -u '" + image + "' " + Dec(static_cast<std::int64_t>(many))));
  for (std::string line; std::getline(listing, line);) names.insert(line.substr(line.find('\t') + 1));
  const std::int64_t first = clusters[spread] * 2;

  auto open = [&] {
    h.console.Press(kF5).Line("0").Press(kF9).Press('2').Press(kEsc);
    h.console.Press(kF5).Line(Dec(first)).Press(kF9).Press('7');
    RunKeys(h, {});
  };
  open();
  const ScreenModel& s = LastScreen(h);
  EXPECT_EQ(LabelValue(s, "VCN записи: "), Dec(static_cast<std::int64_t>(spread)));
  const std::regex entry(R"(^ [ >] +\d+ +\d+ "([^"]+)\".*$)");
  int shown = 0;
  for (int row = 3; row <= kScreenRows; ++row) {
    const std::string text = ShownRow(s, row);
    EXPECT_EQ(text.find("Исправлени"), std::string::npos) << text;
    EXPECT_EQ(text.find("подряд"), std::string::npos) << text;
    std::smatch m;
    if (!std::regex_match(text, m, entry)) continue;
    EXPECT_TRUE(names.count(m[1])) << m[1];
    ++shown;
  }
  EXPECT_GT(shown, 0);
  EXPECT_TRUE(h.ChangedSectors().empty());

  // The folder's record (one cluster of $MFT each) wiped.
  const std::vector<std::int64_t> mft = IstatClusters(dir->Must("istat '" + image + "' 0"), "Type: $DATA");
  ASSERT_GT(mft.size(), many);
  std::fill_n(h.disk.Sector(mft[many] * 2), 1024, 0);
  open();
  bool said = false;
  for (int row = 3; row <= kScreenRows; ++row)
    said = said || ShownRow(LastScreen(h), row) == " Каталог записи не найден: её кластеры прочитаны подряд";
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace glim2::test
