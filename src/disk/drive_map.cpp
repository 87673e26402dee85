/*
 * Turns a BIOS drive number into a host path and reads the environment switches for opening
 * drives. DrivePath asks the environment first, then falls back to floppy names or to WholeDisks,
 * which lists the directory afresh on each call. Nothing is cached, so results follow the lookup
 * and directory passed in.
 */
#include "disk/drive_map.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace glim2 {

std::vector<std::string> WholeDisks(const std::filesystem::path& sysBlock) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a sysBlock that cannot be opened gives an empty list, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(sysBlock, error)) {
    std::string name = entry.path().filename().string();
    // Loop, RAM, device-mapper and RAID devices have no "device" of their own.
    if (!std::filesystem::exists(entry.path() / "device", error)) continue;
    if (name.starts_with("sr") || name.starts_with("fd")) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (auto& name : names) name = "/dev/" + name;
  return names;
}

std::string DrivePath(std::uint8_t drive, const EnvironmentLookup& environment,
                      const std::filesystem::path& sysBlock) {
  // Drive 0x0A is tried as 0A, 0a, A and a; the first variable set wins, even when its value is
  // empty.
  for (const char* format : {"GLIM2_DRIVE_%02X", "GLIM2_DRIVE_%02x", "GLIM2_DRIVE_%X", "GLIM2_DRIVE_%x"}) {
    char name[32];
    std::snprintf(name, sizeof name, format, drive);
    if (const char* value = environment(name)) return value;
  }
  if (drive < 0x02) return "/dev/fd" + std::to_string(drive);
  if (drive >= 0x80) {
    auto disks = WholeDisks(sysBlock);
    // 0x81 gives index 1, the second disk; an index past the list falls through to the empty path.
    std::size_t index = drive - 0x80u;
    if (index < disks.size()) return disks[index];
  }
  return {};
}

namespace {

bool SwitchedOn(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace

bool ReadOnlyRequested(const EnvironmentLookup& environment) { return SwitchedOn(environment, "GLIM2_READONLY"); }

bool WriteInUseRequested(const EnvironmentLookup& environment) {
  return SwitchedOn(environment, "GLIM2_WRITE_IN_USE");
}

bool AnyImageFilesAllowed(const EnvironmentLookup& environment) {
  const char* value = environment("GLIM2_IMAGE_FILES");
  return value != nullptr && std::string_view(value) == "any";
}

}  // namespace glim2
