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
#include "fs/ntfs_record.h"
#include "support/ntfs_records.h"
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

// A run list as stored: each run's length, then its LCN as a step from the
// previous run's, in the fewest signed bytes; a 0 ends it.
Bytes EncodedRuns(const std::vector<NtfsRun>& runs) {
  auto put = [](Bytes& out, std::int64_t value) {
    std::size_t n = 1;
    while (n < 8 && (value >> (8 * n - 1) != 0 && value >> (8 * n - 1) != -1)) ++n;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return n;
  };
  Bytes out;
  std::int64_t last = 0;
  for (const NtfsRun& r : runs) {
    Bytes length, step;
    const std::size_t l = put(length, static_cast<std::int64_t>(r.length)), o = put(step, r.lcn - last);
    out.push_back(static_cast<std::uint8_t>(o << 4 | l));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), step.begin(), step.end());
    last = r.lcn;
  }
  out.push_back(0);
  return out;
}

// An attribute header of `header.size()` bytes followed by `runs`, padded, its length set.
Bytes WithRuns(Bytes header, const Bytes& runs) {
  header.insert(header.end(), runs.begin(), runs.end());
  header.resize((header.size() + 7) / 8 * 8);
  PutLe(header, 0x04, 4, header.size());
  return header;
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
  // A list whose first cluster cannot be read shows its runs, and says so.
  const std::vector<std::int64_t> clusters = IstatClusters(
      dir->Must("istat '" + image + "' " + Dec(static_cast<std::int64_t>(target))), "Type: $ATTRIBUTE_LIST");
  ASSERT_FALSE(clusters.empty());
  h.disk.failRead.insert(clusters.front() * 2);
  PressToRecord(target);
  for (KeyCode k : ToAttribute(target, "$ATTRIBUTE_LIST")) h.console.Press(k);
  RunKeys(h, {});
  bool said = false, runs = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    said = said || ShownRow(LastScreen(h), row) == "  Список атрибутов не прочитан: его отрезки";
    runs = runs || ShownRow(LastScreen(h), row).find(" " + Dec(clusters.front()) + " ") != std::string::npos;
  }
  EXPECT_TRUE(said);
  EXPECT_TRUE(runs);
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

// ntfs-3g leaves $MFT fragmented (the fill and its holes) but never moves
// its runs out of record 0, as a volume Windows grew does; the smallest edit
// that does: the runs past the first go to an extension record (15, one of
// the reserved), named by a non-resident attribute list of record 0 in a
// free cluster, marked in $Bitmap; $MFTMirr gets the same record 0. istat
// and ntfsinfo read the edited volume; the record view reaches a record
// past the first run through the extension.
TEST_F(NtfsSpreadFixture, RecordsPastTheFirstRunOfMftAreReachedThroughItsExtension) {
  constexpr std::int64_t kCluster = 1024, kExtension = 15;
  dir->Must("cp ntfs.img mftlist.img");
  const std::string edited = dir->File("mftlist.img");
  Bytes bytes = ReadFileBytes(edited);
  const std::vector<std::int64_t> mft = IstatClusters(dir->Must("istat '" + image + "' 0"), "Type: $DATA");
  const std::vector<std::int64_t> bitmap = IstatClusters(dir->Must("istat '" + image + "' 6"), "Type: $DATA");
  auto at = [&](std::int64_t cluster) { return bytes.begin() + cluster * kCluster; };
  Bytes record(at(mft[0]), at(mft[0]) + kCluster);
  ApplyFixups(record);
  const NtfsRecord r = DecodeNtfsRecord(record);
  auto data = std::find_if(r.attributes.begin(), r.attributes.end(),
                           [](const NtfsAttribute& a) { return a.type == 0x80 && a.name.empty(); });
  ASSERT_NE(data, r.attributes.end());
  const std::vector<NtfsRun>& runs = data->runs.runs;
  ASSERT_GT(runs.size(), 2u) << "$MFT is not fragmented";
  const std::int64_t split = runs[1].vcn;
  ASSERT_LT(kExtension, split);
  // The record to look for: the fill's file of the highest record, past the first run.
  std::uint64_t past = 0;
  std::string pastName;
  std::istringstream fill(
      dir->Must("fls '" + image + "' " + Dec(static_cast<std::int64_t>(FlsInode(*dir, image, "fill")))));
  for (std::string line; std::getline(fill, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(^r/r (\d+)-\S+:\t(\S+)$)")) && std::stoull(m[1]) > past)
      past = std::stoull(m[1]), pastName = m[2];
  }
  ASSERT_GE(static_cast<std::int64_t>(past), split);
  // A free cluster for the list, by $Bitmap, then marked in use.
  auto bit = [&](std::int64_t cluster) -> std::uint8_t& {
    return bytes[static_cast<std::size_t>(bitmap[static_cast<std::size_t>(cluster / 8 / kCluster)] * kCluster +
                                          cluster / 8 % kCluster)];
  };
  std::int64_t list = 100;
  while (bit(list) >> (list % 8) & 1) ++list;
  bit(list) |= static_cast<std::uint8_t>(1 << (list % 8));

  const auto mappingPairs = [&](const NtfsAttribute& a) { return ReadLe(record, a.offset + 0x20, 2); };
  const Bytes header(record.begin() + data->offset, record.begin() + data->offset + mappingPairs(*data));
  Bytes first = WithRuns(header, EncodedRuns({runs[0]}));
  PutLe(first, 0x18, 8, static_cast<std::uint64_t>(split - 1));
  Bytes rest = WithRuns(header, EncodedRuns({runs.begin() + 1, runs.end()}));
  PutLe(rest, 0x0E, 2, 0);
  PutLe(rest, 0x10, 8, static_cast<std::uint64_t>(split));
  for (std::size_t field : {0x28, 0x30, 0x38}) PutLe(rest, field, 8, 0);  // sizes stand in the first piece
  Bytes extension = FileRecord(kCluster, {rest}, 1, kExtension);
  PutLe(extension, 0x20, 8, std::uint64_t{r.sequence} << 48);

  Bytes entries;
  auto entry = [&](std::uint32_t type, std::int64_t vcn, std::uint64_t in, std::uint16_t sequence, std::uint16_t id) {
    Bytes e(0x20);
    PutLe(e, 0x00, 4, type);
    PutLe(e, 0x04, 2, 0x20);
    e[0x07] = 0x1A;
    PutLe(e, 0x08, 8, static_cast<std::uint64_t>(vcn));
    PutLe(e, 0x10, 8, in | std::uint64_t{sequence} << 48);
    PutLe(e, 0x18, 2, id);
    entries.insert(entries.end(), e.begin(), e.end());
  };
  Bytes attributes;
  for (const NtfsAttribute& a : r.attributes) {
    entry(a.type, 0, 0, r.sequence, a.id);
    if (&a == &*data) entry(a.type, split, kExtension, 3, 0);
    attributes.insert(attributes.end(), record.begin() + a.offset, record.begin() + a.offset + a.length);
    if (&a == &*data) {
      attributes.resize(attributes.size() - a.length);
      attributes.insert(attributes.end(), first.begin(), first.end());
    }
    if (a.type == 0x10) {
      Bytes al = NonResidentAttribute(0x20, EncodedRuns({{0, list, 1, false, false}}), 0);
      PutLe(al, 0x0E, 2, r.nextAttributeId);
      PutLe(al, 0x28, 8, kCluster);
      attributes.insert(attributes.end(), al.begin(), al.end());
    }
  }
  // The list's sizes, now that it is complete.
  for (std::size_t field : {0x30, 0x38}) PutLe(attributes, r.attributes[0].length + field, 8, entries.size());
  ASSERT_LE(r.firstAttribute + attributes.size() + 8, static_cast<std::size_t>(kCluster));
  std::fill(record.begin() + r.firstAttribute, record.end(), 0);
  std::copy(attributes.begin(), attributes.end(), record.begin() + r.firstAttribute);
  PutLe(record, r.firstAttribute + attributes.size(), 4, 0xFFFFFFFF);
  PutLe(record, 0x18, 4, r.firstAttribute + attributes.size() + 8);
  PutLe(record, 0x28, 2, r.nextAttributeId + 1u);
  ProtectRecord(record, static_cast<std::uint16_t>(ReadLe(record, 0x04, 2)));
  const std::int64_t mirror = static_cast<std::int64_t>(ReadLe(bytes, 0x38, 8));
  std::copy(record.begin(), record.end(), at(mft[0]));
  std::copy(record.begin(), record.end(), at(mirror));
  std::copy(extension.begin(), extension.end(), at(mft[kExtension]));
  std::fill(at(list), at(list) + kCluster, 0);
  std::copy(entries.begin(), entries.end(), at(list));
  dir->WriteFile("mftlist.img", bytes);

  // The independent readers take the edit: record 0 keeps a non-resident
  // list, and the record past the first run is the same file as before.
  const std::string zero = dir->Must("istat '" + edited + "' 0");
  ASSERT_NE(zero.find("$ATTRIBUTE_LIST (32-"), std::string::npos) << zero;
  ASSERT_NE(zero.find("Non-Resident   size: " + Dec(static_cast<std::int64_t>(entries.size()))), std::string::npos)
      << zero;
  ASSERT_NE(dir->Must("istat '" + edited + "' " + Dec(static_cast<std::int64_t>(past))).find("Name: " + pastName),
            std::string::npos);
  ASSERT_NE(dir->Must("ntfsinfo -i " + Dec(static_cast<std::int64_t>(past)) + " '" + edited + "'").find(pastName),
            std::string::npos);

  Harness run{16};
  LoadImage(run, edited);
  run.StartUp();
  run.console.Press(kF5).Line("0").Press(kF9).Press('2').Press(kEnter).Press(kShiftF5).Line(
      Dec(static_cast<std::int64_t>(past)));
  for (KeyCode k : ToAttribute(past, "$FILE_NAME")) run.console.Press(k);
  RunKeys(run, {});
  EXPECT_EQ(LabelValue(LastScreen(run), "Номер записи: "), Dec(static_cast<std::int64_t>(past)));
  EXPECT_EQ(LabelValue(LastScreen(run), "Имя: "), "\"" + pastName + "\"");
  EXPECT_TRUE(run.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
