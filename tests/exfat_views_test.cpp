// The exFAT views on images made by mkfs.exfat, their files put in through
// the FUSE exFAT driver: every number checked against dump.exfat or against
// the test's own reader of the published layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <sstream>

#include "base/cp866.h"
#include "base/number_format.h"
#include "support/exfat_images.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

std::string Dec(std::uint64_t n) { return std::to_string(n); }
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

// A name as the directory view's 20 columns hold it: a longer one keeps 19
// characters and ends in "~".
std::string ShownName(const std::string& utf8) {
  auto length = [](unsigned char lead) -> std::size_t {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  std::size_t cut = 0, characters = 0;
  for (std::size_t i = 0; i < utf8.size(); i += length(static_cast<unsigned char>(utf8[i])))
    if (++characters == 20) cut = i;
  return characters <= 20 ? utf8 : utf8.substr(0, cut) + "~";
}

// dump.exfat's "key: value" lines.
std::map<std::string, std::string> DumpReport(const TempDir& dir, const std::string& image) {
  std::map<std::string, std::string> report;
  std::istringstream text(dir.Must("dump.exfat '" + image + "'"));
  std::regex pair(R"(^([^:]+):\s*(\S*)\s*$)");
  std::smatch m;
  for (std::string line; std::getline(text, line);)
    if (std::regex_match(line, m, pair) && !report.count(m[1])) report[m[1]] = m[2];
  return report;
}

// The files of the volume the tests share: a small file, Russian names (one
// of two name entries), a file of many contiguous clusters, a fragmented one,
// a folder with a file, and a deleted file.
struct Volume {
  std::vector<std::uint8_t> frag = PatternBytes(30000, 4), big = PatternBytes(100000, 5),
                            small = {'h', 'e', 'l', 'l', 'o', ' ', 'e', 'x', 'F', 'A', 'T', '\n'},
                            russian = PatternBytes(700, 6), longName = PatternBytes(5000, 7),
                            inner = PatternBytes(2000, 8);
  std::vector<ExFatStep> Steps() const {
    return {{ExFatStep::kWrite, "first.bin", PatternBytes(12288, 1)},
            {ExFatStep::kWrite, "second.bin", PatternBytes(12288, 2)},
            {ExFatStep::kRemove, "first.bin"},
            {ExFatStep::kWrite, "frag.bin", frag},
            {ExFatStep::kWrite, "big.bin", big},
            {ExFatStep::kWrite, "small.txt", small},
            {ExFatStep::kWrite, "привет мир.txt", russian},
            {ExFatStep::kWrite, "длинное русское имя файла.dat", longName},
            {ExFatStep::kMkdir, "sub"},
            {ExFatStep::kWrite, "sub/inner.txt", inner},
            {ExFatStep::kWrite, "gone.txt", PatternBytes(100, 9)},
            {ExFatStep::kRemove, "gone.txt"}};
  }
  const std::vector<std::uint8_t>* Contents(const std::string& name) const {
    if (name == "frag.bin") return &frag;
    if (name == "big.bin") return &big;
    if (name == "small.txt") return &small;
    if (name == "привет мир.txt") return &russian;
    if (name == "длинное русское имя файла.dat") return &longName;
    if (name == "inner.txt") return &inner;
    return nullptr;
  }
};

struct ExFatFixture : ::testing::Test {
  TempDir dir;
  Volume volume;
  std::string image;
  std::vector<std::uint8_t> bytes;
  ExFatBoot boot{};
  Harness h{16};

  void SetUp() override {
    if (std::string why = MakeExFatImage(dir, "exfat.img", 32, 4096, volume.Steps()); !why.empty())
      GTEST_SKIP() << why;
    image = dir.File("exfat.img");
    bytes = ReadFileBytes(image);
    boot = ReadExFatBoot(bytes);
    LoadImage(h, image);
    h.StartUp();
  }
  void Goto(std::uint64_t sector) {
    h.console.Press(kF5).Line(Dec(sector));
    h.Run();
  }
  // The boot sector view on sector 0 (which records the layout), then `keys`.
  void BootView(std::initializer_list<KeyCode> keys) {
    Goto(0);
    h.console.Press(kF9).Press('2');
    RunKeys(h, keys);
  }
  std::vector<ExFatSet> Root() const { return ReadExFatDirectory(bytes, boot, boot.rootCluster); }
  const ExFatSet& Set(const std::vector<ExFatSet>& sets, const std::string& name) const {
    auto it = std::find_if(sets.begin(), sets.end(),
                           [&](const ExFatSet& s) { return s.name == name && s.type == 0x85; });
    EXPECT_NE(it, sets.end()) << name;
    return *it;
  }
  // The directory view on the sector of `set`'s primary entry, with the
  // selection moved down to its row; returns the row.
  int DirectoryRowOf(const ExFatSet& set, std::initializer_list<KeyCode> then) {
    Goto(set.byte / 512);
    h.console.Press(kF9).Press('4');
    RunKeys(h, {});
    int row = 4;
    while (row <= 19 && Columns(LastScreen(h), row, 4, 26).find("\"" + set.name.substr(0, 10)) != 0) ++row;
    EXPECT_LE(row, 19) << set.name << " not on the directory view";
    Goto(set.byte / 512);
    h.console.Press(kF9).Press('4');
    for (int r = 4; r < row; ++r) h.console.Press(kDown);
    RunKeys(h, then);
    return row;
  }
};

TEST_F(ExFatFixture, BootSectorViewAgreesWithDumpExfat) {
  std::map<std::string, std::string> dump = DumpReport(dir, image);
  BootView({});
  const ScreenModel& s = LastScreen(h);
  EXPECT_TRUE(RowBegins(s, 2, "─exFAT─")) << ShownRow(s, 2);
  auto value = [&](std::string_view label) { return LabelValue(s, label); };
  EXPECT_EQ(value("OEM-имя и версия системы: "), "\"EXFAT   \"");
  EXPECT_EQ(value("Общее число секторов: "), dump.at("Volume Length(sectors)"));
  EXPECT_EQ(value("Смещение FAT: "), dump.at("FAT Offset(sector offset)"));
  EXPECT_EQ(value("Секторов в FAT: "), dump.at("FAT Length(sectors)"));
  EXPECT_EQ(value("Смещение области кластеров: "), dump.at("Cluster Heap Offset (sector offset)"));
  EXPECT_EQ(value("Число кластеров: "), dump.at("Cluster Count"));
  EXPECT_EQ(value("Номер кластера корн.оглавл.: "), dump.at("Root Cluster (cluster offset)"));
  std::string serial = dump.at("Volume Serial").substr(2);
  std::transform(serial.begin(), serial.end(), serial.begin(), ::toupper);
  EXPECT_EQ(value("Серийный номер: "), std::string(8 - serial.size(), '0') + serial);
  EXPECT_EQ(value("Байт в секторе: "), Dec(1u << std::stoi(dump.at("Sector Size Bits"))));
  EXPECT_EQ(value("Секторов в кластере: "), Dec(1u << std::stoi(dump.at("Sector per Cluster bits"))));
  // The rest from the reader of the published layout.
  EXPECT_EQ(value("Смещение раздела: "), Dec(boot.partitionOffset));
  EXPECT_EQ(value("Версия файловой системы: "), HexWord(boot.revision));
  EXPECT_EQ(value("Флаги тома: "), HexWord(boot.flags));
  EXPECT_EQ(value("Число FAT: "), Dec(boot.fats));
  EXPECT_EQ(value("Номер устройства: "), HexByte(boot.driveSelect));
  EXPECT_EQ(value("Процент занятого: "), Dec(boot.percentInUse));
  std::uint32_t checksum = ExFatBootRegionChecksum(bytes);
  EXPECT_EQ(value("Контрольная сумма: "), HexLong(checksum) + " (верна)");

  const VolumeLayout l = ShownLayout(h.program);
  EXPECT_EQ(l.kind, kExFat);
  EXPECT_EQ(l.fatStart, boot.fatOffset);
  EXPECT_EQ(l.fatEnd, boot.fatOffset + boot.fats * std::int64_t{boot.fatLength});
  EXPECT_EQ(l.sectorsPerCluster, boot.SectorsPerCluster());
  EXPECT_EQ(l.clusterBase + 2 * l.sectorsPerCluster, boot.heapOffset);
  // Enter: the root directory's first sector; Ctrl-Enter: the FAT.
  BootView({kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(boot.ClusterSector(boot.rootCluster)));
  BootView({kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, boot.fatOffset);
  // Up, Down and Tab keep the exFAT reading.
  BootView({kUp, kDown, kTab});
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, "─exFAT─"));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(ExFatFixture, BootChecksumTellsAChangedRegionButNotTheVolatileBytes) {
  struct Case {
    const char* what;
    std::size_t byte;  // in the image
    bool matches;
  };
  auto word = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  const Case cases[] = {{"volume flags", 0x6A, true},
                        {"percent in use", 0x70, true},
                        {"cluster count", 0x5C, false},
                        {"a byte of sector 10", 10 * 512 + 7, false},
                        {"the checksum sector", 11 * 512, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> changed = bytes;
    changed[c.byte] ^= 0x5A;
    h.disk.bytes = changed;
    h.Remember();
    BootView({});
    std::string stored = HexLong(word(changed, 11 * 512));
    std::uint32_t computed = ExFatBootRegionChecksum(changed);
    EXPECT_EQ(LabelValue(LastScreen(h), "Контрольная сумма: "),
              c.matches ? stored + " (верна)" : stored + " (неверна, подсчитана " + HexLong(computed) + ")");
  }
  // A copy after the first that differs, as in a region whose second half was
  // overwritten: the first such copy and its value, which fsck.exfat names too.
  GLIM2_NEED_TOOLS("fsck.exfat");
  for (std::size_t copy : {2, 65}) {
    SCOPED_TRACE("copy " + Dec(copy));
    std::vector<std::uint8_t> changed = bytes;
    std::fill(changed.begin() + static_cast<std::ptrdiff_t>(11 * 512 + 4 * (copy - 1)), changed.begin() + 12 * 512,
              std::uint8_t{0xCD});
    dir.WriteFile("changed.img", changed);
    ToolRun fsck = dir.Run("fsck.exfat -n changed.img");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(fsck.output, m, std::regex("not correct\\. 0x([0-9a-f]{8}), but expected 0x([0-9a-f]{8})")))
        << fsck.output;
    h.disk.bytes = changed;
    h.Remember();
    BootView({});
    EXPECT_EQ(LabelValue(LastScreen(h), "Контрольная сумма: "),
              Upper(m[2]) + " (неверна: копия " + Dec(copy) + " из 128 = " + Upper(m[1]) + ")");
    EXPECT_EQ(Upper(m[1]), "CDCDCDCD");
  }
  h.disk.failRead.insert(5);
  BootView({});
  EXPECT_EQ(LabelValue(LastScreen(h), "Контрольная сумма: "), "не прочитана");
}

// A data length of any width keeps the columns apart: one of more than ten
// digits is shown in the program's size units, so the attributes before it
// and the cluster after it stay where they are.
TEST_F(ExFatFixture, ADataLengthOfAnyWidthKeepsTheColumnsApart) {
  std::vector<ExFatSet> root = Root();
  const std::uint64_t first = boot.ClusterSector(boot.rootCluster);
  auto file = std::find_if(root.begin(), root.end(), [&](const ExFatSet& set) {
    return set.type == 0x85 && set.byte / 512 == first && (set.byte + 64) / 512 == first;
  });
  ASSERT_NE(file, root.end()) << "no file set wholly in the root's first sector";
  const std::size_t length = file->byte + 32 + 0x18;  // of its stream extension
  struct Case {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {{1234, "1234"},
               {9999999999, "9999999999"},
               {2147483648, "2147483648"},
               {10737418240, "10.49Гб"},
               {UINT64_MAX, "18.01Эб"}};
  BootView({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    for (int i = 0; i < 8; ++i) h.disk.bytes[length + i] = static_cast<std::uint8_t>(c.bytes >> (8 * i));
    Goto(first);
    RunKeys(h, {kF9, '4'});
    const ScreenModel& s = LastScreen(h);
    int row = 4;
    while (row <= kScreenRows && Columns(s, row, 4, 26) != "\"" + ShownName(file->name) + "\"") ++row;
    ASSERT_LE(row, kScreenRows);
    EXPECT_EQ(Columns(s, row, 27, 34), std::string(file->attributes & 0x10 ? "----d" : "-----") +
                                           (file->attributes & 0x20 ? "a--" : "---"));
    EXPECT_EQ(Columns(s, row, 35, 35), "");
    EXPECT_EQ(Columns(s, row, 35, 45), c.shown);
    EXPECT_EQ(Columns(s, row, 46, 56), Dec(file->firstCluster));
  }
}

TEST_F(ExFatFixture, DirectoryViewShowsEverySetAsTheReaderFindsIt) {
  std::vector<ExFatSet> root = Root();
  ASSERT_GE(root.size(), 10u);
  const std::uint64_t first = boot.ClusterSector(boot.rootCluster);
  BootView({});
  std::string year = Dec(1900 + [] {
    std::time_t now = std::time(nullptr);
    return std::localtime(&now)->tm_year;
  }());
  int deletedRows = 0, noChainRows = 0, russianRows = 0;
  // Sector by sector through the root cluster: a row for each set that
  // begins there, and one in front for the rest of a set begun before.
  for (std::uint64_t sector = first; sector < first + boot.SectorsPerCluster(); ++sector) {
    std::vector<const ExFatSet*> here;
    for (const ExFatSet& set : root)
      if (set.byte / 512 == sector) here.push_back(&set);
    if (here.empty()) break;
    SCOPED_TRACE("sector " + Dec(sector));
    Goto(sector);
    RunKeys(h, {kF9, '4'});
    const ScreenModel& s = LastScreen(h);
    int row = 4 + (bytes[sector * 512] & 0x40 ? 1 : 0);
    for (const ExFatSet* set : here) {
      SCOPED_TRACE(set->name);
      EXPECT_EQ(Columns(s, row, 3, 3), set->type & 0x80 ? "" : "*");
      std::uint8_t kind = set->type | 0x80;
      // A file whose set runs on past the sector's end shows the whole set too.
      if (kind == 0x85) {
        EXPECT_EQ(Columns(s, row, 4, 26), "\"" + ShownName(set->name) + "\"");
        EXPECT_EQ(Columns(s, row, 27, 34), std::string(set->attributes & 0x10 ? "----d" : "-----") +
                                               (set->attributes & 0x20 ? "a--" : "---"));
        EXPECT_EQ(Columns(s, row, 35, 45), Dec(set->dataLength));
        EXPECT_EQ(Columns(s, row, 46, 56), Dec(set->firstCluster));
        EXPECT_EQ(Columns(s, row, 57, 59), set->noFatChain ? "+" : "-");
        EXPECT_EQ(Columns(s, row, 61, 79), ExFatTimeText(set->modified, set->modified10ms));
        EXPECT_EQ(Columns(s, row, 67, 70), year);
        deletedRows += !(set->type & 0x80);
        noChainRows += set->noFatChain;
        russianRows += set->name.find("русское") != std::string::npos;
      } else if (kind == 0x81) {
        EXPECT_EQ(Columns(s, row, 4, 34), "<Битовая карта>");
        EXPECT_EQ(Columns(s, row, 35, 45), Dec(set->dataLength));
        EXPECT_EQ(Columns(s, row, 46, 56), Dec(set->firstCluster));
      } else if (kind == 0x82) {
        EXPECT_EQ(Columns(s, row, 4, 34), "<Таблица регистра>");
        EXPECT_EQ(Columns(s, row, 46, 56), Dec(set->firstCluster));
      } else if (kind == 0x83) {
        EXPECT_EQ(Columns(s, row, 4, 34), "<Метка: " + set->name + ">");
      }
      ++row;
    }
    EXPECT_EQ(ShownRow(s, row), "") << "the list ends at the end mark or the sector's end";
  }
  EXPECT_GE(deletedRows, 1) << "gone.txt, deleted";
  EXPECT_GE(noChainRows, 1) << "big.bin, contiguous";
  EXPECT_EQ(russianRows, 1) << "the name of two name entries";
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(ExFatFixture, SetsThatCrossASectorShowWhatEachSectorHolds) {
  // mkfs.exfat and the driver put the label, bitmap and up-case entries
  // first, then three entries a file: the fifth file's set begins at entry 15.
  std::vector<ExFatSet> root = Root();
  auto crossing = std::find_if(root.begin(), root.end(), [](const ExFatSet& set) {
    return set.type == 0x85 && set.byte % 512 / 32 + 1 + 2 > 16 - 1;
  });
  ASSERT_NE(crossing, root.end()) << "no set crosses a sector boundary";
  BootView({});
  Goto(crossing->byte / 512 + 1);
  RunKeys(h, {kF9, '4'});
  const ScreenModel& s = LastScreen(h);
  // The next sector begins with the rest of that set: its name, size and cluster.
  std::string shown = Columns(s, 4, 4, 26);
  EXPECT_EQ(shown, "\"" + crossing->name + "\"");
  EXPECT_EQ(Columns(s, 4, 35, 45), Dec(crossing->dataLength));
  EXPECT_EQ(Columns(s, 4, 46, 56), Dec(crossing->firstCluster));
  EXPECT_EQ(Columns(s, 4, 27, 34), "") << "the attributes stand in the sector before";
  // Enter on it goes to its data.
  RunKeys(h, {kF9, '4', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector,
            static_cast<SectorNumber>(boot.ClusterSector(crossing->firstCluster)));
}

TEST_F(ExFatFixture, EnterOnEveryFileShowsItsFirstBytes) {
  std::vector<ExFatSet> root = Root();
  std::vector<ExFatSet> all = root;
  const ExFatSet& sub = Set(root, "sub");
  for (const ExFatSet& set : ReadExFatDirectory(bytes, boot, sub.firstCluster)) all.push_back(set);
  BootView({});
  int checked = 0;
  for (const ExFatSet& set : all) {
    const std::vector<std::uint8_t>* contents = volume.Contents(set.name);
    if (contents == nullptr || !(set.type & 0x80)) continue;
    bool crosses = (set.byte % 512) / 32 + 3 > 16;
    if (crosses) continue;  // its row on the next sector has no primary entry
    SCOPED_TRACE(set.name);
    DirectoryRowOf(set, {kEnter});
    ASSERT_EQ(h.program.viewer.currentSector,
              static_cast<SectorNumber>(boot.ClusterSector(set.firstCluster)));
    std::size_t n = std::min<std::size_t>(512, contents->size());
    EXPECT_TRUE(std::equal(contents->begin(), contents->begin() + static_cast<std::ptrdiff_t>(n),
                           h.program.sectorBuffer.begin()));
    ++checked;
  }
  EXPECT_GE(checked, 4);
  // The folder's row leads to its own directory, which the view reads in turn.
  DirectoryRowOf(sub, {kEnter});
  RunKeys(h, {kF9, '4'});
  EXPECT_NE(ShownRow(LastScreen(h), 4).find("\"inner.txt\""), std::string::npos)
      << ShownRow(LastScreen(h), 4);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(ExFatFixture, CtrlEnterAndAltF5WalkTheFragmentedChain) {
  std::vector<ExFatSet> root = Root();
  const ExFatSet& frag = Set(root, "frag.bin");
  std::vector<std::uint32_t> chain = ExFatClusters(bytes, boot, frag);
  ASSERT_FALSE(frag.noFatChain);
  ASSERT_GE(chain.size(), 3u);
  ASSERT_TRUE(std::adjacent_find(chain.begin(), chain.end(),
                                 [](std::uint32_t a, std::uint32_t b) { return b != a + 1; }) != chain.end())
      << "frag.bin is not fragmented";
  BootView({});
  DirectoryRowOf(frag, {kCtrlEnter});
  int bells = h.console.screen.bells;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    if (k > 0) RunKeys(h, {kAltF5});
    std::uint64_t at = std::uint64_t{boot.fatOffset} * 512 + 4ull * chain[k];
    EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(at / 512)) << "cluster " << chain[k];
    EXPECT_EQ(h.program.viewer.cursorOffset, at % 512) << "cluster " << chain[k];
    EXPECT_EQ(h.program.viewer.editMode, kHexEditing);
  }
  EXPECT_EQ(ExFatFatEntry(bytes, boot, chain.back()), 0xFFFFFFFFu);
  // End of chain: negative as a signed number, so nothing happens and nothing rings.
  SectorNumber last = h.program.viewer.currentSector;
  RunKeys(h, {kAltF5});
  EXPECT_EQ(h.program.viewer.currentSector, last);
  EXPECT_EQ(h.console.screen.bells, bells);
  // The contiguous file has no chain in the FAT; its flag says so.
  const ExFatSet& big = Set(root, "big.bin");
  EXPECT_TRUE(big.noFatChain);
  EXPECT_EQ(ExFatFatEntry(bytes, boot, big.firstCluster), 0u);
  // Shift-F5 with the third cluster of frag.bin lands on its data there.
  h.console.Press(kShiftF5).Line(Dec(chain[2]));
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(boot.ClusterSector(chain[2])));
  EXPECT_TRUE(std::equal(h.program.sectorBuffer.begin(), h.program.sectorBuffer.end(),
                         volume.frag.begin() + 2 * 4096));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

TEST_F(ExFatFixture, FatTableViewShowsTheFatAndWalksChains) {
  std::vector<ExFatSet> root = Root();
  const ExFatSet& frag = Set(root, "frag.bin");
  std::vector<std::uint32_t> chain = ExFatClusters(bytes, boot, frag);
  BootView({});
  Goto(boot.fatOffset);
  RunKeys(h, {kF9, '3'});
  const ScreenModel& s = LastScreen(h);
  EXPECT_TRUE(RowBegins(s, 2, "─exFAT─")) << ShownRow(s, 2);
  // The first 20 of the sector's 128 entries, as the reader finds them.
  for (int row = 4; row < 24; ++row) {
    std::uint32_t cluster = static_cast<std::uint32_t>(row - 4);
    std::uint32_t value = ExFatFatEntry(bytes, boot, cluster);
    SCOPED_TRACE("cluster " + Dec(cluster));
    EXPECT_EQ(Columns(s, row, 3, 13), Dec(cluster));
    EXPECT_EQ(Columns(s, row, 16, 23), HexLong(value));
    std::string meaning = cluster < 2            ? "зарезервирован"
                          : value == 0           ? "не в цепочке"
                          : value == 0xFFFFFFFF  ? "конец цепочки"
                          : value == 0xFFFFFFF7u ? "сбойный"
                                                 : "следующий " + Dec(value);
    EXPECT_EQ(Columns(s, row, 26, 80), meaning);
  }
  // Down to frag.bin's first cluster, Ctrl-Enter along its chain, once more
  // at its end (the bell, nothing moves), then Enter: all in one opening.
  Goto(boot.fatOffset);
  h.console.Press(kF9).Press('3');
  for (std::uint32_t k = 0; k < chain[0]; ++k) h.console.Press(kDown);
  for (std::size_t k = 1; k < chain.size(); ++k) h.console.Press(kCtrlEnter);
  int bells = h.console.screen.bells;
  std::size_t before = h.console.seen.size();
  RunKeys(h, {kCtrlEnter, kEnter});
  const std::vector<ScreenModel>& seen = h.console.seen;
  // The screens at the last two keys of the view: at the chain's end, and after the refused step.
  ASSERT_GE(seen.size(), before + chain.size() + 2);
  for (const ScreenModel* end : {&seen[seen.size() - 3], &seen[seen.size() - 2]}) {
    int selected = 4;
    while (selected < 24 && Columns(*end, selected, 2, 2) != ">") ++selected;
    ASSERT_LT(selected, 24);
    EXPECT_EQ(Columns(*end, selected, 3, 13), Dec(chain.back()));
    EXPECT_EQ(Columns(*end, selected, 26, 80), "конец цепочки");
    std::uint64_t at = std::uint64_t{boot.fatOffset} * 512 + 4ull * chain.back();
    EXPECT_TRUE(RowBegins(*end, 1, " Сектор: " + HexLong(static_cast<std::uint32_t>(at / 512))));
  }
  EXPECT_EQ(h.console.screen.bells, bells + 1);
  EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(boot.ClusterSector(chain.back())));
  // Every step of the walk is in the history, so Backspace retraces it.
  EXPECT_EQ(h.program.history.entries[h.program.history.index - 1],
            static_cast<SectorNumber>((std::uint64_t{boot.fatOffset} * 512 + 4ull * chain.back()) / 512));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// A volume of 4096-byte sectors on the drive's 512-byte ones: every offset
// and length of the boot sector counts 8 of the drive's sectors.
TEST(ExFatImages, FourKilobyteSectorsCountEightDriveSectorsEach) {
  TempDir dir;
  if (std::string why = MakeExFatImage(dir, "exfat4k.img", 64, 16384, {}, 4096); !why.empty())
    GTEST_SKIP() << why;
  std::string image = dir.File("exfat4k.img");
  std::map<std::string, std::string> dump = DumpReport(dir, image);
  ASSERT_EQ(dump.at("Sector Size Bits"), "12");
  std::vector<std::uint8_t> bytes = ReadFileBytes(image);
  ExFatBoot boot = ReadExFatBoot(bytes);
  const std::int64_t unit = 8;
  Harness h;
  LoadImage(h, image);
  h.StartUp();
  RunKeys(h, {kF9, '2'});
  EXPECT_EQ(LabelValue(LastScreen(h), "Байт в секторе: "), "4096");
  EXPECT_EQ(LabelValue(LastScreen(h), "Смещение FAT: "), dump.at("FAT Offset(sector offset)"));
  EXPECT_EQ(LabelValue(LastScreen(h), "Контрольная сумма: "),
            HexLong(ExFatBootRegionChecksum(bytes)) + " (верна)");
  const VolumeLayout l = ShownLayout(h.program);
  EXPECT_EQ(l.fatStart, std::stoll(dump.at("FAT Offset(sector offset)")) * unit);
  EXPECT_EQ(l.fatEnd, l.fatStart + boot.fats * std::stoll(dump.at("FAT Length(sectors)")) * unit);
  EXPECT_EQ(l.sectorsPerCluster, (1u << std::stoi(dump.at("Sector per Cluster bits"))) * unit);
  EXPECT_EQ(l.clusterBase + 2 * l.sectorsPerCluster,
            std::stoll(dump.at("Cluster Heap Offset (sector offset)")) * unit);
  // Enter: the root directory, whose first rows are the ones mkfs.exfat wrote.
  RunKeys(h, {kF9, '2', kEnter});
  ASSERT_EQ(h.program.viewer.currentSector,
            static_cast<SectorNumber>(boot.ClusterSector(boot.rootCluster)) * unit);
  RunKeys(h, {kF9, '4'});
  std::vector<ExFatSet> root = ReadExFatDirectory(bytes, boot, boot.rootCluster);
  ASSERT_GE(root.size(), 3u);
  EXPECT_EQ(Columns(LastScreen(h), 4, 4, 34), "<Метка: GLIM2>");
  EXPECT_EQ(Columns(LastScreen(h), 5, 4, 34), "<Битовая карта>");
  EXPECT_EQ(Columns(LastScreen(h), 5, 46, 56), dump.at("Bitmap start cluster"));
  EXPECT_EQ(Columns(LastScreen(h), 6, 46, 56), dump.at("Upcase table start cluster"));
  // The FAT table view on the FAT's first drive sector, and Enter on the
  // bitmap's cluster.
  std::uint32_t bitmap = root[1].firstCluster;
  h.console.Press(kF5).Line(Dec(static_cast<std::uint64_t>(l.fatStart))).Press(kF9).Press('3');
  for (std::uint32_t k = 0; k < bitmap; ++k) h.console.Press(kDown);
  RunKeys(h, {kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(boot.ClusterSector(bitmap)) * unit);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// The allocation bitmap and the up-case table are files of the volume with a
// first cluster and a length: F2 saves each as icat gives it.
TEST_F(ExFatFixture, F2SavesTheBitmapAndTheUpcaseTableAsIcat) {
  GLIM2_NEED_TOOLS("fls", "icat");
  const std::string listed = dir.Must("fls '" + image + "'");
  BootView({});
  for (auto [row, tskName] : {std::pair<std::string, std::string>{"<Битовая карта>", "$ALLOC_BITMAP"},
                              {"<Таблица регистра>", "$UPCASE_TABLE"}}) {
    SCOPED_TRACE(tskName);
    const std::size_t at = listed.find(":\t" + tskName);
    ASSERT_NE(at, std::string::npos) << listed;
    const std::string inode = listed.substr(listed.rfind(' ', at) + 1, at - listed.rfind(' ', at) - 1);
    Goto(boot.ClusterSector(boot.rootCluster));
    RunKeys(h, {kF9, '4'});
    int shown = 4;
    while (shown <= 19 && Columns(LastScreen(h), shown, 4, 34) != row) ++shown;
    ASSERT_LE(shown, 19);
    Goto(boot.ClusterSector(boot.rootCluster));
    h.console.Press(kF9).Press('4');
    for (int r = 4; r < shown; ++r) h.console.Press(kDown);
    const std::string out = dir.File("saved-" + inode);
    h.console.Press(kF2).Line(out);
    h.Run();
    dir.Must("icat '" + image + "' " + inode + " > expected");
    const std::vector<std::uint8_t> expected = ReadFileBytes(dir.File("expected"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFileBytes(out), expected);
    EXPECT_EQ(h.console.screen.bells, 0);
  }
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
