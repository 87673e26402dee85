// A suite of tests on one NTFS image, made once for all of them by mkntfs
// (24 MiB, 4 KiB clusters) and filled by `Suite::Steps()` through ntfs-3g,
// and the way to a record's view from the boot sector.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ntfs_images.h"
#include "support/view_screen.h"

namespace glim2::test {

// The steps that write `name` in many fragments: the volume filled with files
// of `fillBytes`, every other one removed, `name` then written into half of
// what is free.
inline std::string FragmentedFileSteps(const std::string& name, int fillBytes) {
  return "mkdir fill\ni=0\nwhile head -c " + std::to_string(fillBytes) +
         " /dev/zero > fill/f$i 2>/dev/null; do i=$((i+1)); done\n"
         "rm -f fill/f$i\nfor j in $(seq 0 2 $i); do rm -f fill/f$j; done\nsync\n"
         "avail=$(df -B1 --output=avail . | tail -1)\nhead -c $((avail / 2)) /dev/urandom > " +
         name + "\n";
}

template <class Suite>
struct NtfsImageSuite : ::testing::Test {
  static inline TempDir* dir = nullptr;
  static inline std::string image, skip;
  static void SetUpTestSuite() {
    dir = new TempDir;
    skip = MakeNtfsImage(*dir, "ntfs.img", 24, "-c 4096", Suite::Steps());
    image = dir->File("ntfs.img");
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  Harness h{16};
  // Queues the keys that show record `inode` in the record view: the boot
  // sector's view of sector 0, Enter to $MFT, Shift-F5 to the record.
  void PressToRecord(std::uint64_t inode) {
    h.console.Press(kF5).Line("0");
    h.console.Press(kF9).Press('2').Press(kEnter).Press(kShiftF5).Line(std::to_string(inode));
  }
};

}  // namespace glim2::test
