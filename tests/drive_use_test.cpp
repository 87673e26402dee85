// What the kernel shows of mounts and loop devices, read into whether a drive
// is in use: the mountinfo and sysfs texts as the kernel writes them, and a
// /proc and /sys of our own with loop devices over an image. Loops on loops,
// and what the kernel's own answers give, are in drive_in_use_test.cpp.
#include "disk/drive_use.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/fs_images.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;

TEST(DriveUse, MountInfoLines) {
  struct Case {
    const char* line;
    std::vector<MountLine> mounts;
  };
  const Case cases[] = {
      {"36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n",
       {{makedev(98, 0), "/dev/root"}}},
      {"50 32 7:1 / /tmp/a\\040b/mnt rw,relatime - ext4 /dev/loop1 rw", {{makedev(7, 1), "/dev/loop1"}}},
      {"61 25 0:45 / /srv rw shared:30 master:2 propagate_from:1 - btrfs /dev/disk\\040one\\011\\134x rw",
       {{makedev(0, 45), "/dev/disk one\t\\x"}}},
      {"84 22 259:1048575 / /x rw - ext4 /dev/nvme0n1p1 rw", {{makedev(259, 1048575), "/dev/nvme0n1p1"}}},
      {"22 1 0:21 / /proc rw,nosuid - proc proc rw\n\n23 1 7:0 / /a rw - vfat /dev/loop0 rw\n",
       {{makedev(0, 21), "proc"}, {makedev(7, 0), "/dev/loop0"}}},
      // An escape cut short stays as it is.
      {"24 1 7:2 / /b rw - ext4 /dev/a\\04 rw", {{makedev(7, 2), "/dev/a\\04"}}},
      {"garbage", {}},
      {"1 2 x:y / /m rw - ext4 /dev/sda rw", {}},
      {"1 2 8:0 / /m rw master:1 ext4 /dev/sda rw", {}},  // no separator
      {"1 2 8:0 / /m rw master:1 shared:2 -", {}},        // nothing after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<MountLine> mounts = ParseMountInfo(c.line);
    ASSERT_EQ(mounts.size(), c.mounts.size());
    for (std::size_t i = 0; i < mounts.size(); ++i) {
      EXPECT_EQ(mounts[i].device, c.mounts[i].device);
      EXPECT_EQ(mounts[i].source, c.mounts[i].source);
    }
  }
}

TEST(DriveUse, DeviceNumbers) {
  struct Case {
    const char* text;
    std::optional<dev_t> number;
  };
  const Case cases[] = {
      {"7:1\n", makedev(7, 1)}, {"259:1048575", makedev(259, 1048575)},
      {"0:0", makedev(0, 0)},   {"7", std::nullopt},
      {"7:", std::nullopt},     {":1", std::nullopt},
      {"7:1x", std::nullopt},   {"-7:1", std::nullopt},
      {"", std::nullopt},       {"a:b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDeviceNumber(c.text), c.number) << c.text;
}

// A /proc, /sys and (empty) /dev of our own: with no device node to ask, a
// loop device's backing file is the path sysfs shows.
struct FakeSystem {
  TempDir dir;
  SystemRoots roots{dir.File("proc"), dir.File("sys"), dir.File("dev")};

  FakeSystem() {
    fs::create_directories(roots.proc + "/self");
    fs::create_directories(roots.sys + "/block");
    fs::create_directories(roots.dev);
    Write(roots.proc + "/self/mountinfo", "");
  }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  // A block device's folder: its number and an empty holders/.
  static void Device(const fs::path& folder, const std::string& number) {
    Write(folder / "dev", number + "\n");
    fs::create_directories(folder / "holders");
  }
  void Loop(const std::string& name, const std::string& number, const std::string& backingFile) const {
    fs::path folder = roots.sys + "/block/" + name;
    Device(folder, number);
    Write(folder / "loop" / "backing_file", backingFile + "\n");
  }
  void Mounted(const std::string& number) const {
    std::ofstream(roots.proc + "/self/mountinfo", std::ios::app)
        << "90 1 " << number << " / " << dir.File("m\\040nt") << " rw,relatime - ext4 /dev/x rw\n";
  }
};

TEST(DriveUse, LoopDevicesOverAnImage) {
  struct Case {
    const char* name;
    std::function<void(const FakeSystem&, const std::string& image)> build;
    bool inUse;
  };
  const Case cases[] = {
      {"no loop device", [](const FakeSystem& s, const std::string&) { s.Mounted("8:0"); }, false},
      {"an idle loop over the image",
       [](const FakeSystem& s, const std::string& image) { s.Loop("loop0", "7:0", image); }, false},
      {"a mounted loop over the image",
       [](const FakeSystem& s, const std::string& image) {
         s.Loop("loop0", "7:0", s.dir.File("other.img"));
         s.Loop("loop3", "7:3", image);
         s.Mounted("8:0");
         s.Mounted("7:3");
       },
       true},
      {"a mounted loop over another file",
       [](const FakeSystem& s, const std::string&) {
         s.Loop("loop0", "7:0", s.dir.File("other.img"));
         s.Mounted("7:0");
       },
       false},
      {"a mounted partition of a loop over the image",
       [](const FakeSystem& s, const std::string& image) {
         s.Loop("loop0", "7:0", image);
         FakeSystem::Device(s.roots.sys + "/block/loop0/loop0p2", "259:4");
         FakeSystem::Write(s.roots.sys + "/block/loop0/loop0p2/partition", "2\n");
         s.Mounted("259:4");
       },
       true},
      {"device-mapper over a loop over the image",
       [](const FakeSystem& s, const std::string& image) {
         s.Loop("loop0", "7:0", image);
         fs::create_directories(s.roots.sys + "/block/loop0/holders/dm-0");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    std::string image = system.dir.File("disk.img");
    system.dir.WriteFile("disk.img", PatternBytes(4 * 512, 1));
    system.dir.WriteFile("other.img", PatternBytes(4 * 512, 2));
    c.build(system, image);
    struct stat drive {};
    ASSERT_EQ(::stat(image.c_str(), &drive), 0);
    EXPECT_EQ(DriveInUse(drive, system.roots), c.inUse);
  }
}

// The drive a block device (sdb, with sdb1): in use when it or a partition
// of it is mounted or held.
TEST(DriveUse, ABlockDeviceMountedOrHeld) {
  struct Case {
    const char* name;
    std::function<void(const FakeSystem&)> build;
    bool inUse;
  };
  const Case cases[] = {
      {"idle", [](const FakeSystem&) {}, false},
      {"mounted", [](const FakeSystem& s) { s.Mounted("8:16"); }, true},
      {"a partition mounted", [](const FakeSystem& s) { s.Mounted("8:17"); }, true},
      {"a partition held",
       [](const FakeSystem& s) { fs::create_directories(s.roots.sys + "/dev/block/8:16/sdb1/holders/md0"); }, true},
      {"another device mounted", [](const FakeSystem& s) { s.Mounted("8:32"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system;
    FakeSystem::Device(system.roots.sys + "/dev/block/8:16", "8:16");
    FakeSystem::Device(system.roots.sys + "/dev/block/8:16/sdb1", "8:17");
    FakeSystem::Write(system.roots.sys + "/dev/block/8:16/sdb1/partition", "1\n");
    c.build(system);
    struct stat drive {};
    drive.st_mode = S_IFBLK | 0600;
    drive.st_rdev = makedev(8, 16);
    EXPECT_EQ(DriveInUse(drive, system.roots), c.inUse);
  }
}

}  // namespace
}  // namespace glim2::test
