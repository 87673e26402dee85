// The FAT table view (F9 "3") and FAT12 entries on images made by mkfs.fat
// with files put in by mtools: every value checked against the test's own
// reader of the published FAT layout, every chain against sleuthkit's istat.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/cp866.h"
#include "base/number_format.h"
#include "support/fs_images.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

std::string Dec(std::uint64_t n) { return std::to_string(n); }

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::uint64_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width; i-- > 0;) v = v << 8 | b[at + i];
  return v;
}

// A FAT volume as the published layout describes it; the FAT type follows
// from the count of data clusters.
struct FatReader {
  const std::vector<std::uint8_t>& b;
  std::uint32_t reserved = Le(b, 0x0E, 2), fats = b[0x10], rootEntries = Le(b, 0x11, 2),
                perFat = Le(b, 0x16, 2) ? Le(b, 0x16, 2) : Le(b, 0x24, 4), spc = b[0x0D],
                total = Le(b, 0x13, 2) ? Le(b, 0x13, 2) : Le(b, 0x20, 4);
  std::uint32_t rootSectors = (rootEntries * 32 + 511) / 512;
  std::uint32_t dataStart = reserved + fats * perFat + rootSectors;
  std::uint32_t clusters = (total - dataStart) / spc;
  int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;

  std::uint64_t EntryByte(std::uint64_t cluster) const { return cluster * bits / 8; }
  std::uint32_t Value(std::uint64_t cluster, std::uint32_t copy = 0) const {
    std::uint64_t at = (std::uint64_t{reserved} + copy * perFat) * 512 + EntryByte(cluster);
    if (bits == 12) return cluster % 2 ? Le(b, at, 2) >> 4 : Le(b, at, 2) & 0xFFF;
    return Le(b, at, bits / 8);
  }
  // The clusters whose entries begin in FAT sector k of a copy.
  std::vector<std::uint64_t> BeginningIn(std::uint32_t k) const {
    std::vector<std::uint64_t> clusters;
    for (std::uint64_t n = k * 512ull * 8 / bits; EntryByte(n) < (k + 1) * 512ull; ++n)
      if (EntryByte(n) >= k * 512ull) clusters.push_back(n);
    return clusters;
  }
  std::string Meaning(std::uint64_t cluster, std::uint32_t value) const {
    std::uint32_t v = bits == 32 ? value & 0x0FFFFFFF : value;
    std::uint32_t top = bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : 0x0FFFFFFF;
    if (cluster < 2 || v == 1 || (v >= top - 15 && v < top - 8)) return "зарезервирован";
    if (v == 0) return "свободен";
    if (v == top - 8) return "сбойный";
    if (v >= top - 7) return "конец цепочки";
    if (v > clusters + 1) return "вне тома: " + Dec(v);
    return "следующий " + Dec(v);
  }
  std::vector<std::uint32_t> ClustersOf(const std::vector<std::int64_t>& sectors) const {
    std::vector<std::uint32_t> chain;
    for (std::int64_t s : sectors) {
      auto cluster = static_cast<std::uint32_t>((s - dataStart) / spc + 2);
      if (chain.empty() || chain.back() != cluster) chain.push_back(cluster);
    }
    return chain;
  }
};

struct Image {
  TempDir dir;
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// FAT12 (a file of 400 clusters, so an entry straddles the first two FAT
// sectors), FAT16 and FAT32, each with FRAG.BIN put in around a hole.
struct FatCase {
  int fatBits;
  std::int64_t sectors;
  int sectorsPerCluster;
};
const FatCase kCases[] = {{12, 2880, 1}, {16, 65536, 2}, {32, 81920, 1}};

void MakeImage(Image& image, const FatCase& c) {
  image.path = MakeFatImage(image.dir, "fat.img", c.fatBits, c.sectors, c.sectorsPerCluster);
  PutFragmentedFile(image.dir, image.path, c.sectorsPerCluster * 512);
  PutFile(image.dir, image.path, "BIG.BIN", PatternBytes(400 * 512 * c.sectorsPerCluster, 11));
  image.bytes = ReadFileBytes(image.path);
}

// The program started on the image, its boot sector drawn (F9 2) so that the
// FAT views know the volume.
void StartOnVolume(Harness& h, const Image& image) {
  LoadImage(h, image.path);
  h.StartUp();
  RunKeys(h, {kF9, '2'});
}

// The entries shown while the view walks down a sector with PgDn: cluster -> row text.
std::map<std::uint64_t, std::pair<std::string, std::string>> ShownEntries(const Harness& h,
                                                                          std::size_t from) {
  std::map<std::uint64_t, std::pair<std::string, std::string>> shown;
  for (std::size_t i = from; i < h.console.seen.size(); ++i) {
    const ScreenModel& s = h.console.seen[i];
    if (!RowBegins(s, 3, "      Кластер  Значение  Означает")) continue;
    for (int row = 4; row <= 23; ++row)
      if (!Columns(s, row, 3, 13).empty())
        shown[std::stoull(Columns(s, row, 3, 13))] = {Columns(s, row, 16, 23), Columns(s, row, 26, 80)};
  }
  return shown;
}

TEST(FatTableView, EveryEntryOfTheFirstSectorsAsTheReaderFindsIt) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "truncate");
  for (const FatCase& c : kCases) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits));
    Image image;
    MakeImage(image, c);
    FatReader fat{image.bytes};
    ASSERT_EQ(fat.bits, c.fatBits);
    Harness h;
    StartOnVolume(h, image);
    // The first three sectors of the first FAT and the first of the second copy.
    struct Place {
      std::uint32_t copy, k;
    };
    for (Place p : {Place{0, 0}, Place{0, 1}, Place{0, 2}, Place{1, 0}}) {
      SCOPED_TRACE("copy " + Dec(p.copy) + ", FAT sector " + Dec(p.k));
      std::uint64_t sector = fat.reserved + p.copy * fat.perFat + p.k;
      h.console.Press(kF5).Line(Dec(sector));
      h.Run();
      std::size_t from = h.console.seen.size();
      h.console.Press(kF9).Press('3');
      for (int page = 0; page < 20; ++page) h.console.Press(kPgDn);
      h.Run();
      auto shown = ShownEntries(h, from);
      std::vector<std::uint64_t> expected = fat.BeginningIn(p.k);
      ASSERT_EQ(shown.size(), expected.size());
      EXPECT_EQ(shown.begin()->first, expected.front());
      for (std::uint64_t n : expected) {
        std::uint32_t value = fat.Value(n, p.copy);
        std::string hex = HexLong(value).substr(8 - static_cast<std::size_t>(fat.bits / 4));
        EXPECT_EQ(shown[n].first, hex) << "cluster " << n;
        EXPECT_EQ(shown[n].second, fat.Meaning(n, value)) << "cluster " << n;
      }
    }
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

TEST(FatTableView, CtrlEnterWalksEachChainAsIstatListsIt) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "fls", "istat", "truncate");
  for (const FatCase& c : kCases) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits));
    Image image;
    MakeImage(image, c);
    FatReader fat{image.bytes};
    for (const char* name : {"FRAG.BIN", "BIG.BIN"}) {
      SCOPED_TRACE(name);
      std::vector<std::uint32_t> chain = fat.ClustersOf(FileSectors(image.dir, image.path, name));
      ASSERT_GE(chain.size(), 3u);
      Harness h;
      StartOnVolume(h, image);
      // The view on the sector where the first entry begins, Down to it, then
      // Ctrl-Enter along the chain, once more at its end, and Enter.
      std::uint64_t firstSector = fat.reserved + fat.EntryByte(chain[0]) / 512;
      h.console.Press(kF5).Line(Dec(firstSector)).Press(kF9).Press('3');
      std::vector<std::uint64_t> here =
          fat.BeginningIn(static_cast<std::uint32_t>(firstSector - fat.reserved));
      for (std::uint64_t n = here.front(); n < chain[0]; ++n) h.console.Press(kDown);
      for (std::size_t k = 1; k < chain.size(); ++k) h.console.Press(kCtrlEnter);
      int bells = h.console.screen.bells;
      RunKeys(h, {kCtrlEnter, kEnter});
      // The screens at the Ctrl-Enter keys, the last three screens being those
      // at the refused Ctrl-Enter, at Enter and after it.
      const std::size_t atFirst = h.console.seen.size() - 3 - (chain.size() - 1);
      for (std::size_t k = 0; k < chain.size(); ++k) {
        const ScreenModel& s = h.console.seen[atFirst + k];
        std::uint64_t at = fat.reserved + fat.EntryByte(chain[k]) / 512;
        EXPECT_TRUE(RowBegins(s, 1, " Сектор: " + HexLong(static_cast<std::uint32_t>(at)))) << ShownRow(s, 1);
        int selected = 4;
        while (selected <= 23 && Columns(s, selected, 2, 2) != ">") ++selected;
        ASSERT_LE(selected, 23) << "step " << k;
        EXPECT_EQ(Columns(s, selected, 3, 13), Dec(chain[k])) << "step " << k;
      }
      EXPECT_EQ(h.console.screen.bells, bells + 1) << "Ctrl-Enter at the end of the chain rings";
      EXPECT_EQ(h.program.viewer.currentSector, fat.dataStart + (chain.back() - 2) * fat.spc);
      EXPECT_TRUE(h.ChangedSectors().empty());
    }
  }
}

TEST(FatTableView, Fat12CtrlF5AndAltF5AgreeWithTheReaderAcrossTheSectorBoundary) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "fls", "istat", "truncate");
  Image image;
  MakeImage(image, kCases[0]);
  FatReader fat{image.bytes};
  ASSERT_EQ(fat.bits, 12);
  std::vector<std::uint32_t> chain = fat.ClustersOf(FileSectors(image.dir, image.path, "BIG.BIN"));
  ASSERT_TRUE(std::find(chain.begin(), chain.end(), 341u) != chain.end()) << "BIG.BIN misses cluster 341";
  Harness h;
  StartOnVolume(h, image);
  for (std::uint32_t n : {2u, 3u, 340u, 341u, 342u, 1000u}) {
    h.console.Press(kCtrlF5).Line(Dec(n));
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, fat.reserved + fat.EntryByte(n) / 512) << n;
    EXPECT_EQ(h.program.viewer.cursorOffset, fat.EntryByte(n) % 512) << n;
  }
  // Along BIG.BIN with Alt-F5, over the entry that straddles sectors 0 and 1.
  h.console.Press(kCtrlF5).Line(Dec(chain[0]));
  h.Run();
  for (std::size_t k = 1; k < chain.size(); ++k) {
    RunKeys(h, {kAltF5});
    EXPECT_EQ(h.program.viewer.currentSector, fat.reserved + fat.EntryByte(chain[k]) / 512) << chain[k];
    ASSERT_EQ(h.program.viewer.cursorOffset, fat.EntryByte(chain[k]) % 512) << chain[k];
  }
  EXPECT_GE(fat.Value(chain.back()), 0xFF8u);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// The selected row of the FAT table on the screen, or "" without one.
std::string SelectedRow(const ScreenModel& s) {
  for (int row = 4; row <= 23; ++row)
    if (Columns(s, row, 2, 2) == ">") return Columns(s, row, 3, 13);
  return "";
}

// F9 3 opens on the entry under the cursor: after Ctrl-F5 the entry reached,
// wherever in the sector it begins (a FAT12 entry at an odd cluster begins in
// the middle of a byte, cluster 341 on the last byte of the first sector); on
// a later byte of an entry, the last entry that begins at or before it; on the
// rest of an entry of the sector before, the first that begins in the sector.
TEST(FatTableView, OpensOnTheEntryUnderTheCursor) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "truncate");
  for (const FatCase& c : kCases) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits));
    Image image;
    MakeImage(image, c);
    FatReader fat{image.bytes};
    Harness h;
    StartOnVolume(h, image);
    for (std::uint32_t n : {2u, 3u, 200u, 341u, 342u, 1000u}) {
      SCOPED_TRACE(n);
      h.console.Press(kCtrlF5).Line(Dec(n)).Press(kF9).Press('3');
      h.Run();
      EXPECT_EQ(h.program.viewer.currentSector, fat.reserved + fat.EntryByte(n) / 512);
      EXPECT_EQ(SelectedRow(LastScreen(h)), Dec(n));
      // The last byte of the entry, where it lies in the same sector.
      std::uint64_t last = fat.EntryByte(n) + (fat.bits == 12 ? 1 : fat.bits / 8 - 1);
      if (last / 512 != fat.EntryByte(n) / 512) continue;
      // Ctrl-F5 left hex editing on: Right steps a digit at a time.
      h.console.Press(kEsc);
      for (std::uint64_t k = fat.EntryByte(n); k < last; ++k) h.console.Press(kRight).Press(kRight);
      h.console.Press(kF9).Press('3');
      h.Run();
      EXPECT_EQ(h.program.viewer.cursorOffset, last % 512);
      // A FAT12 byte two entries share belongs to the one that begins there.
      std::uint64_t owner = n;
      while (fat.EntryByte(owner + 1) <= last) ++owner;
      EXPECT_EQ(SelectedRow(LastScreen(h)), Dec(owner)) << "from its last byte";
      h.console.Press(kEsc);
    }
    // FAT12: the second FAT sector opens with the last byte of entry 341.
    if (fat.bits == 12) {
      h.console.Press(kF5).Line(Dec(fat.reserved + 1)).Press(kF9).Press('3');
      h.Run();
      EXPECT_EQ(h.program.viewer.cursorOffset, 0);
      EXPECT_EQ(SelectedRow(LastScreen(h)), "342");
    }
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

TEST(FatTableView, RingsAndOpensNothingWithoutALayoutOrOutsideTheFats) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "truncate");
  Image image;
  MakeImage(image, kCases[1]);
  FatReader fat{image.bytes};
  Harness h;
  LoadImage(h, image.path);
  h.StartUp();
  struct Case {
    const char* what;
    bool layout;
    std::uint64_t sector;
  };
  const Case cases[] = {{"no layout yet", false, fat.reserved},
                        {"the boot sector", true, 0},
                        {"the root directory", true, fat.reserved + fat.fats * fat.perFat},
                        {"a data sector", true, fat.dataStart + 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.layout) {
      h.console.Press(kF5).Line("0").Press(kF9).Press('2');
      h.Run();
    }
    h.console.Press(kF5).Line(Dec(c.sector));
    h.Run();
    int bells = h.console.screen.bells;
    RunKeys(h, {kF9, '3'});
    EXPECT_EQ(h.console.screen.bells, bells + 1);
    EXPECT_FALSE(RowBegins(LastScreen(h), 3, "      Кластер")) << "the view opened";
    EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(c.sector));
  }
}

TEST(FatTableView, ReadsTheFatOfTheVolumeThatHoldsTheSector) {
  GLIM2_NEED_TOOLS("sfdisk", "mkfs.fat", "dd", "truncate");
  TempDir dir;
  std::string image = MakePartitionedImage(dir);
  std::vector<Partition> parts = SfdiskPartitions(dir, image);
  auto part = [&](int number) {
    return *std::find_if(parts.begin(), parts.end(), [&](const Partition& p) { return p.number == number; });
  };
  std::vector<std::uint8_t> first = ReadFileBytes(dir.File("part1.img"));
  FatReader fat{first};
  Harness h;
  LoadImage(h, image);
  h.StartUp();
  // The FAT16 volume's boot sector, then the FAT32 one's: the last shown is FAT32.
  for (int number : {1, 6}) {
    h.console.Press(kF5).Line(Dec(static_cast<std::uint64_t>(part(number).start))).Press(kF9).Press('2');
    h.Run();
  }
  ASSERT_EQ(ShownLayout(h.program).kind, kFat32);
  std::uint64_t fatSector = static_cast<std::uint64_t>(part(1).start) + fat.reserved;
  h.console.Press(kF5).Line(Dec(fatSector)).Press(kF9).Press('3');
  int bells = h.console.screen.bells;
  h.Run();
  const ScreenModel& s = LastScreen(h);
  EXPECT_EQ(h.console.screen.bells, bells);
  EXPECT_TRUE(RowBegins(s, 2, "─FAT16─")) << ShownRow(s, 2);
  for (int row = 4; row <= 23; ++row)
    EXPECT_EQ(Columns(s, row, 16, 23), HexWord(static_cast<std::uint16_t>(fat.Value(row - 4u)))) << row;
}

TEST(FatTableView, KeysMoveTheSelectionAndPageInsideTheFats) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "truncate");
  Image image;
  MakeImage(image, kCases[1]);  // FAT16: 256 entries a sector, 20 rows shown
  FatReader fat{image.bytes};
  Harness h;
  StartOnVolume(h, image);
  struct Case {
    const char* what;
    std::uint64_t sector;  // FAT sector of the first copy
    std::vector<KeyCode> keys;
    std::uint64_t firstShown, selected, endSector;
    int bells;
  };
  const std::uint64_t lastFat = fat.reserved + fat.fats * fat.perFat - 1;
  const Case cases[] = {
      {"opens on the first row", fat.reserved, {}, 0, 0, fat.reserved, 0},
      {"Down, Down, Up", fat.reserved, {kDown, kDown, kUp}, 0, 1, fat.reserved, 0},
      {"Up on the first row", fat.reserved, {kUp}, 0, 0, fat.reserved, 0},
      {"Down past the screen scrolls", fat.reserved, std::vector<KeyCode>(20, kDown), 1, 20, fat.reserved, 0},
      {"PgDn", fat.reserved, {kPgDn}, 20, 20, fat.reserved, 0},
      {"PgDn, PgUp", fat.reserved, {kPgDn, kPgUp}, 0, 0, fat.reserved, 0},
      {"End", fat.reserved, {kEnd}, 236, 255, fat.reserved, 0},
      {"End, Home", fat.reserved, {kEnd, kHome}, 0, 0, fat.reserved, 0},
      {"End, Down", fat.reserved, {kEnd, kDown}, 236, 255, fat.reserved, 0},
      {"Ctrl-PgDn", fat.reserved, {kDown, kCtrlPgDn}, 256, 256, fat.reserved + 1, 0},
      {"Ctrl-PgUp at the first FAT sector", fat.reserved, {kCtrlPgUp}, 0, 0, fat.reserved, 0},
      {"Ctrl-PgDn at the last FAT sector", lastFat, {kCtrlPgDn}, 0, 0, lastFat, 0},
      {"Ctrl-Enter on cluster 0", fat.reserved, {kCtrlEnter}, 0, 0, fat.reserved, 1},
      {"Ctrl-Enter on cluster 1", fat.reserved, {kDown, kCtrlEnter}, 0, 1, fat.reserved, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.console.Press(kF5).Line(Dec(c.sector)).Press(kF9).Press('3');
    for (KeyCode key : c.keys) h.console.Press(key);
    int bells = h.console.screen.bells;
    h.Run();
    const ScreenModel& s = LastScreen(h);
    // The last sector of the last copy begins with the entries of the FAT's last sector.
    std::uint64_t base = c.sector == lastFat ? fat.BeginningIn(fat.perFat - 1).front() : 0;
    EXPECT_EQ(Columns(s, 4, 3, 13), Dec(base + c.firstShown));
    int selected = 4;
    while (selected <= 23 && Columns(s, selected, 2, 2) != ">") ++selected;
    ASSERT_LE(selected, 23);
    EXPECT_EQ(Columns(s, selected, 3, 13), Dec(base + c.selected));
    EXPECT_EQ(h.program.viewer.currentSector, static_cast<SectorNumber>(c.endSector));
    EXPECT_EQ(h.console.screen.bells - bells, c.bells);
  }
  // Esc leaves the view on the sector; Backspace steps back out of it.
  h.console.Press(kF5).Line(Dec(fat.reserved)).Press(kF9).Press('3').Press(kCtrlPgDn).Press(kEsc);
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, fat.reserved + 1);
  EXPECT_FALSE(RowBegins(LastScreen(h), 3, "      Кластер"));
  h.console.Press(kF9).Press('3').Press(kBackspace);
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, fat.reserved);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
