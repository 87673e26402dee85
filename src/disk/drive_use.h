// Whether the system uses a drive through what is stacked on it: a loop
// device over the image file or over the device (loops on loops, and the
// partitions of each) that is mounted, held (device-mapper, RAID) or opened
// exclusively. O_EXCL on the drive cannot see these: the loop driver opens
// its backing file as any reader does.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim2 {

// Where the kernel shows its devices and mounts; tests point them at a tree
// of their own.
struct SystemRoots {
  std::string proc = "/proc";
  std::string sys = "/sys";
  std::string dev = "/dev";
};

// One line of /proc/self/mountinfo: the device number it gives the mount and
// the mount's source, unescaped ("\040" is a space).
struct MountLine {
  dev_t device = 0;
  std::string source;
};
// Lines not in the kernel's form are left out.
std::vector<MountLine> ParseMountInfo(std::string_view text);

// A device number as sysfs writes it ("7:1\n").
std::optional<dev_t> ParseDeviceNumber(std::string_view text);

// drive: what fstat says of the opened drive. A regular file is in use when a
// loop device over it is, or a mount names it as its source (ntfs-3g on an
// image); a block device when it is mounted or held itself, or a loop device
// over it or one of its partitions is. Either is in use when a FUSE server
// (another process holding /dev/fuse) has it open while a FUSE mount names no
// file by its path (fuse2fs keeps the name as typed, from a folder unknown).
// Its own O_EXCL test is left to the caller's open.
bool DriveInUse(const struct stat& drive, const SystemRoots& roots = {});

// Whether another process holds a lock on any byte of the open file fd
// (qemu and qemu-nbd lock the images they serve; /proc/locks shows them):
// F_OFD_GETLK over the whole file. glim2's own locks do not count.
bool LockedByOthers(int fd);

}  // namespace glim2
