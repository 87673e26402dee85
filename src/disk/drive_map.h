// Which image or device stands for a BIOS drive number. GLIM2_DRIVE_<hex>
// (GLIM2_DRIVE_80=disk.img) names it; otherwise 00h and 01h are the floppy
// devices /dev/fd0 and /dev/fd1, and 80h, 81h, ... the system's whole disks
// (block devices with a physical device behind them, not optical drives or
// floppies) in the order of their kernel names, shorter names first: sda ...
// sdz, then sdaa; nvme0n1 ... nvme9n1, then nvme10n1.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace glim2 {

using EnvironmentLookup = std::function<const char*(const char*)>;

inline const char* ProcessEnvironment(const char* name) { return std::getenv(name); }

// The whole disks listed under sysBlock (normally /sys/block), as /dev paths,
// in the order drive numbers 80h, 81h, ... take them.
std::vector<std::string> WholeDisks(const std::filesystem::path& sysBlock);

// The path for the drive, or empty when nothing is mapped or found. A mapping
// set to the empty text maps nothing.
std::string DrivePath(std::uint8_t drive, const EnvironmentLookup& environment,
                      const std::filesystem::path& sysBlock = "/sys/block");

// GLIM2_READONLY set to anything but "" or "0": every drive opens read-only.
bool ReadOnlyRequested(const EnvironmentLookup& environment);
// GLIM2_WRITE_IN_USE set likewise: a device the system holds is written all the same.
bool WriteInUseRequested(const EnvironmentLookup& environment);
// GLIM2_IMAGE_FILES=any: an image may use files outside its own folder, and
// names that are no file (json:, nbd:, ...).
bool AnyImageFilesAllowed(const EnvironmentLookup& environment);

}  // namespace glim2
