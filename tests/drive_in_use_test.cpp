// Drives glim2 must not write: a block device the system holds (a mounted
// ext4 on a loop device) and a drive opened read-only. The write is refused
// with the bell and its reason on the prompt row until the next key; nothing
// reaches the drive and nothing is recorded for undo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "disk/undo_disk.h"
#include "editor/end_notes.h"
#include "support/fs_images.h"
#include "support/layered_run.h"
#include "support/loop_device.h"

namespace glim2::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kInUse = "Диск занят системой: запись запрещена";
const std::string kReadOnly = "Диск открыт только для чтения";

// The first sectors as another reader sees them.
Bytes FirstSectors(const std::string& path, int count) {
  Bytes bytes(static_cast<std::size_t>(count) * kSectorSize);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  return bytes;
}

struct Refusal {
  const char* name;
  std::function<void(ScriptedConsole&, const std::string& loadFile)> keys;
  int bells;  // questions, then the refused write
};

const Refusal kRefusals[] = {
    {"Shift-F2", [](ScriptedConsole& c, const std::string&) { c.Press(kF4).Type("AB").Press(kShiftF2).Type("YN"); }, 3},
    {"Ctrl-F2 of 3 records", [](ScriptedConsole& c, const std::string& file) { c.Press(kCtrlF2).Line(file).Type("Y"); },
     2},
};

// Runs each refused write on the drive (through the undo record, as start-up
// does) and checks what the user sees and that nothing changed.
void ExpectRefused(const TempDir& dir, const std::string& drive, bool readOnly, const std::string& reason) {
  dir.WriteFile("three.sec", PatternBytes(3 * kSectorSize, 41));
  for (const Refusal& refusal : kRefusals) {
    SCOPED_TRACE(refusal.name);
    Bytes before = FirstSectors(drive, 4);
    PosixDisk backend(drive, readOnly);
    UndoPlace place;
    place.file = dir.File("refused.undo");
    UndoDisk disk(backend, drive, place);
    ScriptedConsole console;
    refusal.keys(console, dir.File("three.sec"));
    console.Press(kPgUp).Press(kF10);
    ASSERT_EQ(RunWholeOn(console, disk), 0);
    EXPECT_EQ(console.screen.bells, refusal.bells);
    // The key after the refusal reads a screen with the reason on the prompt
    // row; the one after that, the help bar again.
    ASSERT_GE(console.seen.size(), 2u);
    const ScreenModel& refused = console.seen[console.seen.size() - 2];
    EXPECT_EQ(refused.RowUtf8(24), " " + reason + std::string(79 - Cp866FromUtf8(reason).size(), ' '));
    EXPECT_EQ(refused.RowUtf8(25), std::string(80, ' '));
    EXPECT_EQ(console.seen.back().RowUtf8(24).rfind(" F1-Помощь", 0), 0u) << "the help bar is back";
    EXPECT_EQ(console.seen.back().RowUtf8(24).find(reason), std::string::npos);
    EXPECT_TRUE(FirstSectors(drive, 4) == before);
    EXPECT_FALSE(std::filesystem::exists(place.file)) << "a refused write needs no undo record";
    EXPECT_TRUE(disk.failure().empty());
  }
}

TEST(DriveInUse, AReadOnlyImageSaysSo) {
  TempDir dir;
  dir.WriteFile("disk.img", PatternBytes(64 * kSectorSize, 3));
  ExpectRefused(dir, dir.File("disk.img"), true, kReadOnly);
}

TEST(DriveInUse, AReadOnlyDeviceSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "losetup needs root";
  TempDir dir;
  dir.WriteFile("disk.img", PatternBytes(2048 * kSectorSize, 3));
  LoopDevice loop(dir.File("disk.img"), true);
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  {
    PosixDisk probe(loop.path);
    EXPECT_FALSE(probe.writable());
    EXPECT_FALSE(probe.inUse());
  }
  ExpectRefused(dir, loop.path, false, kReadOnly);
}

// A loop device carrying a mounted ext4: opened read-only and every write
// refused; GLIM2_WRITE_IN_USE writes it all the same; unmounted, it is
// written as any device.
TEST(DriveInUse, AMountedFileSystemIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (auto missing = MissingTool({"mkfs.ext4", "losetup"}); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  TempDir dir;
  std::string image = dir.File("ext4.img");
  dir.Must("truncate -s 16M ext4.img && mkfs.ext4 -q -F ext4.img");
  LoopDevice loop(image);
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  std::filesystem::create_directory(dir.File("mnt"));
  if (::mount(loop.path.c_str(), dir.File("mnt").c_str(), "ext4", 0, nullptr) != 0)
    GTEST_SKIP() << "this machine does not let ext4 be mounted: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    bool mounted = true;
    void operator()() {
      if (mounted && ::umount(at.c_str()) == 0) mounted = false;
    }
    ~Unmount() { (*this)(); }
  } unmount{dir.File("mnt")};

  {
    PosixDisk mounted(loop.path);
    EXPECT_TRUE(mounted.ExtensionsPresent());
    EXPECT_TRUE(mounted.inUse());
    EXPECT_EQ(mounted.WriteRefusal(), kStatusInUse);
    UndoDisk disk(mounted, loop.path, UndoPlace{});
    std::ostringstream notes;
    WriteEndNotes(notes, loop.path, disk);
    EXPECT_EQ(notes.str(), "glim2: " + loop.path + " занят системой, поэтому открыт только для чтения\n");
  }
  ExpectRefused(dir, loop.path, false, kInUse);

  // The ext4 boot block (the first 1024 bytes) is free for a test to write.
  // Returns whether the write was made.
  auto writeSectorZero = [&](bool writeInUse) {
    PosixDisk disk(loop.path, false, writeInUse);
    ScriptedConsole console;
    console.Press(kF4).Type("5AA5").Press(kShiftF2).Type("YN").Press(kF10);
    EXPECT_EQ(RunWholeOn(console, disk), 0);
    Bytes first = FirstSectors(loop.path, 1);
    bool written = first[0] == 0x5A && first[1] == 0xA5;
    EXPECT_EQ(console.screen.bells, written ? 2 : 3) << "two questions, then a failure or none";
    if (!written) {
      EXPECT_EQ(console.seen.back().RowUtf8(24).find(kInUse), 1u) << "refused, and why";
    }
    return written;
  };
  // Kernels that guard mounted devices refuse it even so; then it is told as
  // a drive in use.
  bool guarded = !writeSectorZero(true);
  std::cout << "[ NOTE     ] this kernel " << (guarded ? "refuses" : "allows") << " writes to a mounted device\n";
  unmount();
  ASSERT_FALSE(unmount.mounted);
  dir.Must("dd if=/dev/zero of='" + loop.path + "' bs=512 count=1 conv=fsync status=none");
  {
    PosixDisk free(loop.path);
    EXPECT_TRUE(free.writable());
    EXPECT_FALSE(free.inUse());
  }
  EXPECT_TRUE(writeSectorZero(false));
}

}  // namespace
}  // namespace glim2::test
