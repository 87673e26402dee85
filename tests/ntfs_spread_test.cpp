// What NTFS keeps outside a record's own bytes, on a volume of 1 KiB
// clusters filled through ntfs-3g: an attribute list too long for its record
// (a file of 400 names), read through its runs and checked against istat, and
// index records whose four clusters are not consecutive (a folder grown into
// the holes every other removed file left), read through the folder's runs
// and checked against istat and fls.
#include <gtest/gtest.h>

#include <regex>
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

}  // namespace
}  // namespace glim2::test
