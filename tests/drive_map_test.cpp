/*
 * Checks how a BIOS-style drive number becomes a path: an environment variable decides first, and
 * a default drawn from the block devices found is used only when that variable is unset. The
 * environment and the sysfs folder are both passed in, so the tests supply their own and the
 * machine's real disks play no part. A last test covers the read-only switch.
 */
#include "disk/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/sample_disk.h"

namespace glim2::test {
namespace {

using Environment = std::map<std::string, std::string>;

// The lambda keeps a reference, so the map must outlive the lookup. An unset name gives nullptr
// while one set to "" gives an empty string, a difference the 0x81 case needs.
EnvironmentLookup Lookup(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

// A /sys/block of our own: whole disks have a "device", the others do not.
std::filesystem::path FakeSysBlock() {
  std::filesystem::path root = TestFolder() + "/sys-block";
  for (const char* disk : {"sdb", "sdaa", "nvme10n1", "sda", "nvme0n1", "vda", "sr0", "fd0"})
    std::filesystem::create_directories(root / disk / "device");
  for (const char* other : {"loop0", "dm-0", "md0", "zram0", "ram0"}) std::filesystem::create_directories(root / other);
  return root;
}

TEST(DriveMap, WholeDisksInNameOrderShorterNamesFirst) {
  // Length is compared before the letters: plain text order would put sdaa before sdb, and
  // nvme10n1 would not reliably follow nvme0n1. The folders sr0 and fd0 have a "device" too, yet
  // are left out.
  std::vector<std::string> expected = {"/dev/sda", "/dev/sdb", "/dev/vda", "/dev/sdaa", "/dev/nvme0n1",
                                       "/dev/nvme10n1"};
  EXPECT_EQ(WholeDisks(FakeSysBlock()), expected);
  EXPECT_TRUE(WholeDisks(TestFolder() + "/no-such-folder").empty());
}

TEST(DriveMap, TheEnvironmentFirstThenTheDefaults) {
  Environment environment = {{"GLIM2_DRIVE_80", "/images/first.img"}, {"GLIM2_DRIVE_8a", "lower.img"},
                             {"GLIM2_DRIVE_0", "floppy.img"},          {"GLIM2_DRIVE_81", ""},
                             {"GLIM2_DRIVE_FF", "last.img"}};
  std::filesystem::path sysBlock = FakeSysBlock();
  struct Case {
    std::uint8_t drive;
    std::string path;
  };
  // Unmapped hard disks count from 0x80 through the sorted list, mapped ones included: 0x82 is
  // index 2, vda, and 0x86 is past the sixth and last disk.
  for (const Case& c : {Case{0x80, "/images/first.img"}, Case{0x8A, "lower.img"}, Case{0x00, "floppy.img"},
                        Case{0x81, ""},  // mapped to nothing on purpose
                        Case{0xFF, "last.img"}, Case{0x01, "/dev/fd1"}, Case{0x02, ""}, Case{0x7F, ""},
                        Case{0x82, "/dev/vda"}, Case{0x85, "/dev/nvme10n1"}, Case{0x86, ""}})
    EXPECT_EQ(DrivePath(c.drive, Lookup(environment), sysBlock), c.path) << std::hex << int{c.drive};

  Environment none;
  EXPECT_EQ(DrivePath(0x00, Lookup(none), sysBlock), "/dev/fd0");
  EXPECT_EQ(DrivePath(0x80, Lookup(none), sysBlock), "/dev/sda");
  EXPECT_EQ(DrivePath(0x81, Lookup(none), sysBlock), "/dev/sdb");
}

TEST(DriveMap, ReadOnlyRequested) {
  struct Case {
    const char* value;
    bool readOnly;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
    Environment environment;
    if (c.value) environment["GLIM2_READONLY"] = c.value;
    EXPECT_EQ(ReadOnlyRequested(Lookup(environment)), c.readOnly) << (c.value ? c.value : "unset");
  }
}

}  // namespace
}  // namespace glim2::test
