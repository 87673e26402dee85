// The search finds UTF-8 text in files written by real file system code: mcopy
// on a FAT volume, and the FUSE exFAT driver on a loop device (root only). The
// sector of a hit is checked against the file's sectors as istat lists them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "editor/main_loop.h"
#include "support/fs_images.h"
#include "support/harness.h"
#include "term/keys.h"

namespace glim2::test {
namespace {

// The text starts 700 bytes into the file: sector 1 of the file, offset 188.
constexpr int kTextAt = 700;
const std::string kText = "Привет из exFAT! Файл: отчёт.TXT";

std::vector<std::uint8_t> FileContents() {
  std::vector<std::uint8_t> bytes(2000, 'z');
  std::fill(bytes.begin(), bytes.begin() + kTextAt, 'y');
  std::copy(kText.begin(), kText.end(), bytes.begin() + kTextAt);
  return bytes;
}

struct Search {
  const char* typed;
  const char* found;  // where in the text the hit starts
  const char* encoding;
};
// Cyrillic and Latin letters in any case; a text all of ASCII is found in the
// DOS reading, which comes first and reads ASCII alike.
const Search kSearches[] = {
    {"привет из exfat", "Привет", "UTF"},
    {"ПРИВЕТ ИЗ EXFAT", "Привет", "UTF"},
    {"иЗ ExFaT!", "из", "UTF"},
    {"файл: отчёт.txt", "Файл", "UTF"},
    {"EXFAT!", "exFAT", "DOS"},
};

// F7 from sector 0 of the image with the typed text; then the screen, the
// sector found and the cursor.
void ExpectHits(const TempDir& dir, const std::string& image, const std::string& name) {
  const std::vector<std::int64_t> sectors = FileSectors(dir, image, name);
  ASSERT_FALSE(sectors.empty());
  for (const Search& s : kSearches) {
    Harness h;
    LoadImage(h, image);
    h.StartUp();
    h.console.Press(kF7).Line(s.typed);
    h.Run();
    const int at = kTextAt + static_cast<int>(kText.find(s.found));
    const ViewerState& v = h.program.viewer;
    // A fresh volume keeps the first cluster of the file in one run of sectors.
    EXPECT_EQ(v.currentSector, sectors.front() + at / kSectorSize) << s.typed;
    EXPECT_EQ(v.cursorOffset, at % kSectorSize) << s.typed;
    EXPECT_EQ(v.editMode, kCharEditing) << s.typed;
    std::string title = h.console.screen.Row(1);
    EXPECT_EQ(title.substr(76, 3), s.encoding) << s.typed;
    EXPECT_EQ(h.console.screen.column, 64 + at % 16) << s.typed;
    EXPECT_EQ(h.console.screen.row, 3 + (at % kSectorSize - v.topOffset) / 16) << s.typed;
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

TEST(SearchUtf8Files, OnFatWrittenByMtools) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "fls", "istat");
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 16, 32768, 4);
  PutFile(dir, image, "PRIVET.TXT", FileContents());
  ExpectHits(dir, image, "PRIVET.TXT");
}

// A loop device with the FUSE exFAT driver mounted on it; both undone at the
// end of the scope, whatever happened.
struct ExfatMount {
  explicit ExfatMount(const TempDir& dir) : dir(dir) {
    dir.Must("truncate -s 16M exfat.img");
    ToolRun attached = dir.Run("losetup --find --show exfat.img");
    if (attached.status != 0) return;
    device = attached.output.substr(0, attached.output.find('\n'));
    if (dir.Run("mkfs.exfat -n UTF8 " + device).status != 0) return;
    dir.Must("mkdir -p mnt");
    mounted = dir.Run("mount.exfat-fuse " + device + " mnt").status == 0;
  }
  // Unmounts and detaches, so that everything the driver wrote is on the image.
  void Release() {
    if (mounted) mounted = dir.Run("umount mnt").status != 0;
    if (!mounted && !device.empty() && dir.Run("losetup -d " + device).status == 0) device.clear();
  }
  ~ExfatMount() { Release(); }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  const TempDir& dir;
  std::string device;
  bool mounted = false;
};

TEST(SearchUtf8Files, OnExfatWrittenByTheFuseDriver) {
  if (::geteuid() != 0) GTEST_SKIP() << "a loop device and a FUSE mount need root";
  GLIM2_NEED_TOOLS("losetup", "mkfs.exfat", "mount.exfat-fuse", "fls", "istat");
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  TempDir dir;
  ExfatMount exfat(dir);
  if (!exfat.mounted) GTEST_SKIP() << "no loop device or FUSE mount here";
  dir.WriteFile("privet.txt", FileContents());
  dir.Must("cp privet.txt mnt/Привет.txt");
  exfat.Release();
  ASSERT_TRUE(!exfat.mounted && exfat.device.empty()) << "the volume is still in use";
  ExpectHits(dir, dir.File("exfat.img"), "Привет.txt");
}

}  // namespace
}  // namespace glim2::test
