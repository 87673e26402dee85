// FAT volumes whose sectors are 1024, 2048 or 4096 bytes (mkfs.fat -S; the
// EFI system partitions of 4Kn disks are such volumes), made by the real
// tools and walked on the drive's 512-byte sectors: every place glim2 lands
// on is the byte offset fsstat and istat give, in the volume's own sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/number_format.h"
#include "disk/posix_disk.h"
#include "editor/sector_transfer.h"
#include "support/fs_images.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }

// The first number of fsstat's line that begins with `prefix` ("* FAT 0: 1 - 6" -> 1).
std::int64_t FsstatStart(const std::string& report, const std::string& prefix) {
  std::smatch m;
  std::regex line("(^|\\n)" + std::regex_replace(prefix, std::regex(R"([*.])"), R"(\$&)") + R"(:? *(\d+))");
  EXPECT_TRUE(std::regex_search(report, m, line)) << prefix << " not in\n" << report;
  return m.empty() ? -1 : std::stoll(m[2]);
}

// The little-endian value of `width` bytes at byte `at` of the file.
std::uint32_t LeAt(const std::string& path, std::int64_t at, int width) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(at);
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(file.get() & 0xFF) << (8 * i);
  return value;
}

// The program on the image itself, read-only: a FAT32 volume of 4096-byte
// sectors is 300 MiB, sparse on disk but not in memory.
struct ImageHarness : Harness {
  explicit ImageHarness(const std::string& image)
      : Harness([image](MemoryDisk&) { return std::make_unique<PosixDisk>(image, true); }, 1) {}
};

TEST(FatSectorSizes, JumpsLandWhereFsstatAndIstatSay) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "fsstat", "fls", "istat", "truncate");
  struct Case {
    int fatBits;
    int bytesPerSector;
    int mebibytes;  // enough clusters of one sector for the FAT type
  };
  const Case cases[] = {{12, 1024, 4},   {12, 2048, 8},   {12, 4096, 8},    {16, 1024, 16},  {16, 2048, 32},
                        {16, 4096, 64},  {32, 1024, 80},  {32, 2048, 160},  {32, 4096, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits) + " -S " + Dec(c.bytesPerSector));
    const std::int64_t unit = c.bytesPerSector / kSectorSize;  // drive sectors in one of the volume's
    TempDir dir;
    std::string image = MakeFatImage(dir, "fat.img", c.fatBits, std::int64_t{c.mebibytes} * 2048, 1,
                                     "-S " + Dec(c.bytesPerSector));
    std::vector<std::uint8_t> hello = PatternBytes(700, 9);
    PutFile(dir, image, "HELLO.TXT", hello);
    PutFragmentedFile(dir, image, c.bytesPerSector);
    const std::string before = dir.Must("sha256sum fat.img");

    std::string report = dir.Must("fsstat '" + image + "'");
    ASSERT_EQ(FsstatValue(report, "Sector Size"), Dec(c.bytesPerSector));
    const std::int64_t fat0 = FsstatStart(report, "* FAT 0") * unit;
    const std::int64_t fat1 = FsstatStart(report, "* FAT 1") * unit;
    const std::int64_t root = FsstatStart(report, c.fatBits == 32 ? "*** Root Directory" : "** Root Directory") * unit;
    const std::int64_t data = FsstatStart(report, "** Cluster Area");
    std::vector<std::int64_t> helloSectors = FileSectors(dir, image, "HELLO.TXT");
    std::vector<std::int64_t> fragSectors = FileSectors(dir, image, "FRAG.BIN");
    std::vector<std::uint32_t> chain;  // one sector a cluster
    for (std::int64_t s : fragSectors) chain.push_back(static_cast<std::uint32_t>(s - data + 2));
    ASSERT_GE(chain.size(), 3u);
    ASSERT_NE(chain[1] + 1, chain[2]) << "FRAG.BIN is not fragmented";

    ImageHarness h(image);
    h.StartUp();
    // The boot sector view shows the field as it stands; Enter goes past the FATs.
    RunKeys(h, {kF9, '2', kEnter, kF9, '4'});
    auto boot = std::find_if(h.console.seen.begin(), h.console.seen.end(),
                             [](const ScreenModel& s) { return RowBegins(s, 2, "─FAT"); });
    ASSERT_NE(boot, h.console.seen.end()) << "no boot sector view";
    EXPECT_EQ(LabelValue(*boot, "Байт в секторе: "), Dec(c.bytesPerSector));
    ASSERT_EQ(h.program.viewer.currentSector, root);
    auto rowOf = [&](std::string_view name) {
      for (int row = 4; row <= kScreenRows; ++row)
        if (ShownRow(LastScreen(h), row).find(name) != std::string::npos) return row;
      return -1;
    };
    const int helloRow = rowOf("\"HELLO   .TXT\"");
    const int fragRow = rowOf("\"FRAG    .BIN\"");
    ASSERT_GT(helloRow, 0);
    ASSERT_GT(fragRow, 0);

    // Enter on HELLO.TXT: its first sector, as mcopy wrote it.
    h.console.Press(kF9).Press('4');
    for (int i = 4; i < helloRow; ++i) h.console.Press(kDown);
    RunKeys(h, {kEnter});
    EXPECT_EQ(h.program.viewer.currentSector, helloSectors.front() * unit);
    EXPECT_TRUE(std::equal(hello.begin(), hello.begin() + kSectorSize, h.program.sectorBuffer.begin()));

    // Ctrl-Enter on FRAG.BIN, then Alt-F5 along its chain: the entries in the
    // first FAT, at the byte offsets the FAT's own start gives.
    h.console.Press(kF5).Line(Dec(root)).Press(kF9).Press('4');
    for (int i = 4; i < fragRow; ++i) h.console.Press(kDown);
    RunKeys(h, {kCtrlEnter});
    for (std::size_t k = 0; k < chain.size(); ++k) {
      if (k > 0) RunKeys(h, {kAltF5});
      std::int64_t offset = std::int64_t{chain[k]} * c.fatBits / 8;
      EXPECT_EQ(h.program.viewer.currentSector, fat0 + offset / kSectorSize) << "cluster " << chain[k];
      EXPECT_EQ(h.program.viewer.cursorOffset, offset % kSectorSize) << "cluster " << chain[k];
    }

    // Shift-F5 and Ctrl-F5 with the third cluster of FRAG.BIN.
    h.console.Press(kShiftF5).Line(Dec(chain[2]));
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, fragSectors[2] * unit);
    h.console.Press(kCtrlF5).Line(Dec(chain[2]));
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, fat0 + std::int64_t{chain[2]} * c.fatBits / 8 / kSectorSize);

    // The FAT table view on a drive sector inside the second copy: the rows
    // are the entries that begin in it, numbered from the copy's start, with
    // the values the first copy holds.
    const std::int64_t shown = fat1 + std::min<std::int64_t>(unit + 1, fat1 - fat0 - 1);
    h.console.Press(kF5).Line(Dec(shown)).Press(kF9).Press('3');
    h.Run();
    const ScreenModel& s = LastScreen(h);
    ASSERT_TRUE(RowBegins(s, 3, "      Кластер")) << ShownRow(s, 3);
    const std::int64_t bitsBefore = (shown - fat1) * kSectorSize * 8;
    const std::int64_t first = (bitsBefore + c.fatBits - 1) / c.fatBits;
    for (int row = 4; row < 8; ++row) {
      std::int64_t cluster = first + row - 4;
      EXPECT_EQ(Columns(s, row, 3, 13), Dec(cluster)) << "row " << row;
      std::uint32_t value = LeAt(image, fat0 * kSectorSize + cluster * c.fatBits / 8, c.fatBits == 32 ? 4 : 2);
      if (c.fatBits == 12) value = cluster % 2 ? value >> 4 : value & 0xFFF;
      std::string hex = c.fatBits == 32 ? HexLong(value) : HexWord(static_cast<std::uint16_t>(value));
      EXPECT_EQ(Columns(s, row, 16, 23), c.fatBits == 12 ? hex.substr(1) : hex) << "row " << row;
    }
    EXPECT_EQ(dir.Must("sha256sum fat.img"), before);
  }
}

}  // namespace
}  // namespace glim2::test
