// Drives glim2 must not write: a block device the system holds (a mounted
// ext4 on a loop device) and a drive opened read-only. The write is refused
// with the bell and its reason on the prompt row until the next key; nothing
// reaches the drive and nothing is recorded for undo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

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

// Shift-F2 of 5A A5 into sector 0; returns whether the write was made. The
// ext4 boot block (the first 1024 bytes) and a partition table's boot code
// are free for a test to write.
bool WriteSectorZero(const std::string& drive, bool writeInUse) {
  PosixDisk disk(drive, false, writeInUse);
  ScriptedConsole console;
  console.Press(kF4).Type("5AA5").Press(kShiftF2).Type("YN").Press(kF10);
  EXPECT_EQ(RunWholeOn(console, disk), 0);
  Bytes first = FirstSectors(drive, 1);
  bool written = first[0] == 0x5A && first[1] == 0xA5;
  EXPECT_EQ(console.screen.bells, written ? 2 : 3) << "two questions, then a failure or none";
  if (!written) {
    EXPECT_EQ(console.seen.back().RowUtf8(24).find(kInUse), 1u) << "refused, and why";
  }
  return written;
}

// A mount point unmounted at the end of the scope, also when a test fails
// half-way (lazily, if it is still busy then).
struct MountPoint {
  std::string at;
  bool mounted = false;
  void Unmount() {
    if (mounted && ::umount(at.c_str()) == 0) mounted = false;
  }
  ~MountPoint() {
    Unmount();
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
};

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
  MountPoint mountPoint{dir.File("mnt"), true};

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

  // Kernels that guard mounted devices refuse it even so; then it is told as
  // a drive in use.
  bool guarded = !WriteSectorZero(loop.path, true);
  std::cout << "[ NOTE     ] this kernel " << (guarded ? "refuses" : "allows") << " writes to a mounted device\n";
  mountPoint.Unmount();
  ASSERT_FALSE(mountPoint.mounted);
  dir.Must("dd if=/dev/zero of='" + loop.path + "' bs=512 count=1 conv=fsync status=none");
  {
    PosixDisk free(loop.path);
    EXPECT_TRUE(free.writable());
    EXPECT_FALSE(free.inUse());
  }
  EXPECT_TRUE(WriteSectorZero(loop.path, false));
}

// small.img: a partition table made by sfdisk and, from 1 MiB, the ext4 of its
// one partition. Empty when the tools or the machine do not allow it; then
// the reason.
std::string MakeSmallImage(const TempDir& dir) {
  if (::geteuid() != 0) return "mounting needs root";
  if (auto missing = MissingTool({"sfdisk", "mkfs.ext4", "losetup", "mount"}); !missing.empty())
    return missing + " is missing";
  dir.Must(
      "truncate -s 32M small.img && echo 'start=2048, type=83' | sfdisk -q small.img && "
      "mkfs.ext4 -q -F -E offset=1048576 small.img 31M");
  return {};
}

// mount(8) of an ext4 at dir/mnt: with loop or offset among the options it
// attaches the loop devices itself, and they go with the unmount. Empty when
// mounted; otherwise what mount said.
std::string MountExt4(const TempDir& dir, MountPoint& point, const std::string& options, const std::string& source) {
  point.at = dir.File("mnt");
  std::filesystem::create_directory(point.at);
  ToolRun run = dir.Run("mount -t ext4 -o " + options + " '" + source + "' mnt");
  point.mounted = run.status == 0;
  return point.mounted ? std::string{} : "mount -o " + options + " " + source + ": " + run.output;
}

// A drive an ext4 is mounted from through a loop device stacked on it: opened
// read-only and said so at the end, every write refused, nothing of the
// partition table's MiB (where the writes would land) changed; written with
// GLIM2_WRITE_IN_USE; written as any drive once unmounted.
void ExpectUsedThroughLoop(const TempDir& dir, const std::string& drive, MountPoint& mount) {
  dir.Must("head -c 1048576 small.img >table-before");
  {
    PosixDisk disk(drive);
    EXPECT_TRUE(disk.inUse());
    EXPECT_FALSE(disk.writable());
    UndoDisk undo(disk, drive, UndoPlace{});
    std::ostringstream notes;
    WriteEndNotes(notes, drive, undo);
    EXPECT_EQ(notes.str(), "glim2: " + drive + " занят системой, поэтому открыт только для чтения\n");
  }
  ExpectRefused(dir, drive, false, kInUse);
  EXPECT_EQ(dir.Run("cmp -n 1048576 small.img table-before").status, 0) << "the image was written";
  EXPECT_TRUE(WriteSectorZero(drive, true)) << "GLIM2_WRITE_IN_USE writes all the same";
  EXPECT_NE(dir.Run("cmp -s -n 512 small.img table-before").status, 0) << "the write reached small.img";
  mount.Unmount();
  ASSERT_FALSE(mount.mounted);
  PosixDisk free(drive);
  EXPECT_TRUE(free.writable());
  EXPECT_FALSE(free.inUse());
}

// losetup small.img, then mount -o offset of that loop device: the kernel
// stacks a second loop device on the first, whose O_EXCL and holders say
// nothing. Once unmounted, the first is idle and nothing uses the image.
TEST(DriveInUse, ALoopDeviceUnderAMountedLoop) {
  TempDir dir;
  if (std::string why = MakeSmallImage(dir); !why.empty()) GTEST_SKIP() << why;
  LoopDevice loop(dir.File("small.img"));
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  MountPoint mount;
  if (std::string why = MountExt4(dir, mount, "offset=1048576", loop.path); !why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(PosixDisk(dir.File("small.img")).inUse()) << "the image under both";
  ExpectUsedThroughLoop(dir, loop.path, mount);
  PosixDisk image(dir.File("small.img"));
  EXPECT_TRUE(image.writable()) << "an idle loop device does not make its file in use";
  EXPECT_FALSE(image.inUse());
}

// mount -o loop,offset of the image file itself.
TEST(DriveInUse, AnImageMountedThroughALoop) {
  TempDir dir;
  if (std::string why = MakeSmallImage(dir); !why.empty()) GTEST_SKIP() << why;
  MountPoint mount;
  if (std::string why = MountExt4(dir, mount, "loop,offset=1048576", dir.File("small.img")); !why.empty())
    GTEST_SKIP() << why;
  // The kernel knows the loop device's file by its inode: under another name
  // of it, once the name mount used is gone (sysfs shows that "(deleted)"),
  // and not under a new file of the old name.
  dir.Must("ln small.img linked.img && rm small.img && truncate -s 1M small.img");
  EXPECT_TRUE(PosixDisk(dir.File("linked.img")).inUse());
  EXPECT_TRUE(PosixDisk(dir.File("small.img")).writable());
  dir.Must("mv linked.img small.img");
  ExpectUsedThroughLoop(dir, dir.File("small.img"), mount);
  // The kernel lets an autoclear loop device go a little after the unmount.
  std::string left = dir.Must("losetup -j small.img");
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    left = dir.Must("losetup -j small.img");
  }
  EXPECT_EQ(left, "") << "mount's loop device went with the unmount";
}

// The partition of a loop device over the image (added with addpart, which
// needs no partition table support in the kernel), mounted, and a loop
// device over that partition, mounted.
TEST(DriveInUse, APartitionOfALoopOverTheImage) {
  TempDir dir;
  if (std::string why = MakeSmallImage(dir); !why.empty()) GTEST_SKIP() << why;
  if (auto missing = MissingTool({"addpart"}); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  LoopDevice loop(dir.File("small.img"));
  if (loop.path.empty()) GTEST_SKIP() << "losetup cannot attach a loop device here";
  if (ToolRun run = dir.Run("addpart " + loop.path + " 1 2048 63488"); run.status != 0)
    GTEST_SKIP() << "addpart: " << run.output;
  std::string partition = loop.path + "p1";
  {
    MountPoint mount;
    if (std::string why = MountExt4(dir, mount, "rw", partition); !why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(PosixDisk(dir.File("small.img")).inUse());
  }
  LoopDevice onPartition(partition);
  ASSERT_FALSE(onPartition.path.empty());
  MountPoint mount;
  ASSERT_EQ(MountExt4(dir, mount, "rw", onPartition.path), "");
  EXPECT_TRUE(PosixDisk(dir.File("small.img")).inUse());
  mount.Unmount();
  EXPECT_TRUE(PosixDisk(dir.File("small.img")).writable());
  // glim2's own O_EXCL on the loop device claims its partition too.
  EXPECT_TRUE(PosixDisk(loop.path).writable()) << "a device with an idle partition";
}

// Waits up to a minute for `done`, which a process started by the test
// brings about in its own time; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// An image a FUSE driver serves, as ntfs-3g names it in mountinfo (the
// image's full path), as fuse2fs does (the path as typed, from its own
// folder) and as exfat-fuse does (it takes only a block device: a loop device
// over the image): in use, every write refused; free again once unmounted.
TEST(DriveInUse, AnImageServedThroughFuse) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  struct Case {
    const char* tool;
    const char* make;  // the image
    bool throughLoop;  // the tool is given a loop device over it
  };
  const Case cases[] = {
      {"ntfs-3g", "truncate -s 16M fs.img && mkntfs -q -F -f fs.img", false},
      {"fuse2fs", "truncate -s 16M fs.img && mke2fs -q -F -t ext4 fs.img", false},
      {"mount.exfat-fuse", "truncate -s 16M fs.img && mkfs.exfat fs.img >/dev/null", true},
  };
  int tried = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    if (!MissingTool({c.tool}).empty()) continue;
    TempDir dir;
    dir.Must(c.make);
    std::filesystem::create_directory(dir.File("mnt"));
    std::optional<LoopDevice> loop;
    if (c.throughLoop) loop.emplace(dir.File("fs.img"));
    if (loop && loop->path.empty()) continue;
    // Run in the test's folder, the image named as the user would type it.
    ToolRun mounted = dir.Run(std::string(c.tool) + " " + (loop ? loop->path : "fs.img") + " mnt");
    if (mounted.status != 0) {
      std::cout << "[ NOTE     ] " << c.tool << " could not mount here: " << mounted.output << "\n";
      continue;
    }
    ++tried;
    MountPoint point{dir.File("mnt"), true};
    // A FUSE server marks the volume mounted (fuse2fs writes the superblock)
    // only once the kernel's first request reaches it; a look into the mount
    // waits for that, so no write of its own lands during the checks.
    ASSERT_EQ(dir.Run("ls mnt").status, 0);
    const std::string image = dir.File("fs.img");
    {
      PosixDisk disk(image);
      EXPECT_TRUE(disk.inUse());
      EXPECT_EQ(disk.WriteRefusal(), kStatusInUse);
    }
    ExpectRefused(dir, image, false, kInUse);
    point.Unmount();
    ASSERT_FALSE(point.mounted);
    // The server lets go of the image a little after the unmount.
    EXPECT_TRUE(WaitFor([&] { return PosixDisk(image).writable(); })) << "still in use after the unmount";
  }
  if (tried == 0) GTEST_SKIP() << "no FUSE driver could mount an image here";
}

// qemu-nbd serving a raw image (it locks the bytes qemu uses for its
// permissions): in use while it runs, free once it has ended.
TEST(DriveInUse, AnImageQemuNbdServes) {
  if (auto missing = MissingTool({"qemu-nbd"}); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  TempDir dir;
  dir.WriteFile("disk.img", PatternBytes(2048 * kSectorSize, 4));
  const std::string image = dir.File("disk.img");
  // --fork returns once the image is open and its locks are taken.
  ToolRun served = dir.Run("qemu-nbd --fork --pid-file=nbd.pid -t -f raw -k \"$PWD/nbd.sock\" disk.img");
  if (served.status != 0) GTEST_SKIP() << "qemu-nbd cannot serve here: " << served.output;
  std::string pid = dir.Must("cat nbd.pid");
  pid.erase(pid.find_last_not_of("\n ") + 1);
  struct Stop {
    const TempDir& dir;
    ~Stop() { dir.Run("kill $(cat nbd.pid) 2>/dev/null"); }
  } stop{dir};
  // /proc/locks names a lock's file by device and inode: "... fd:01:12345 100 100".
  struct stat info {};
  ASSERT_EQ(::stat(image.c_str(), &info), 0);
  const std::string inode = std::to_string(info.st_ino);
  EXPECT_NE(dir.Must("cat /proc/locks").find(":" + inode + " "), std::string::npos) << "qemu-nbd took no lock";
  {
    PosixDisk disk(image);
    EXPECT_TRUE(disk.inUse());
    EXPECT_EQ(disk.WriteRefusal(), kStatusInUse);
  }
  ExpectRefused(dir, image, false, kInUse);
  EXPECT_TRUE(WriteSectorZero(image, true)) << "GLIM2_WRITE_IN_USE writes all the same";
  dir.Must("kill " + pid);
  EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists("/proc/" + pid); })) << "qemu-nbd did not end";
  EXPECT_TRUE(PosixDisk(image).writable());
}

// A lock of another process on any byte, OFD or POSIX, makes the image in
// use; one of glim2's own process does not.
TEST(DriveInUse, ALockOfAnotherProcess) {
  TempDir dir;
  dir.WriteFile("disk.img", PatternBytes(64 * kSectorSize, 4));
  const std::string image = dir.File("disk.img");
  for (int command : {F_SETLK, F_OFD_SETLK}) {
    SCOPED_TRACE(command == F_SETLK ? "POSIX" : "OFD");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Locks byte 4000 for reading, says so, and holds it until told.
      int fd = ::open(image.c_str(), O_RDONLY);
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_start = 4000;
      lock.l_len = 1;
      char byte = ::fcntl(fd, command, &lock) == 0 ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
      n = ::read(release[0], &byte, 1);
      ::_exit(0);
    }
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    EXPECT_EQ(locked, 'y');
    {
      PosixDisk disk(image);
      EXPECT_TRUE(disk.inUse());
    }
    EXPECT_TRUE(PosixDisk(image, false, true).writable()) << "GLIM2_WRITE_IN_USE";
    char go = 'x';
    EXPECT_EQ(::write(release[1], &go, 1), 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_TRUE(PosixDisk(image).writable());
  }
  // The process's own POSIX lock.
  int own = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_len = 0;
  ASSERT_EQ(::fcntl(own, F_SETLK, &lock), 0);
  EXPECT_TRUE(PosixDisk(image).writable());
  ::close(own);
}

}  // namespace
}  // namespace glim2::test
