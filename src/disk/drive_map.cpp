#include "disk/drive_map.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

namespace glim2 {
namespace {

// Whole disks as the kernel lists them, without loop, RAM and optical devices.
std::vector<std::string> WholeDisks() {
  std::vector<std::string> disks;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
    std::string name = entry.path().filename().string();
    for (std::string_view skip : {"loop", "ram", "zram", "sr", "fd"})
      if (name.rfind(skip, 0) == 0) name.clear();
    if (!name.empty()) disks.push_back("/dev/" + name);
  }
  std::sort(disks.begin(), disks.end());
  return disks;
}

}  // namespace

std::string DrivePath(std::uint8_t drive, const EnvironmentLookup& environment) {
  for (const char* format : {"GLIM2_DRIVE_%02X", "GLIM2_DRIVE_%02x", "GLIM2_DRIVE_%X", "GLIM2_DRIVE_%x"}) {
    char name[32];
    std::snprintf(name, sizeof name, format, drive);
    if (const char* value = environment(name)) return value;
  }
  if (drive < 0x02) return "/dev/fd" + std::to_string(drive);
  if (drive >= 0x80) {
    auto disks = WholeDisks();
    std::size_t index = drive - 0x80u;
    if (index < disks.size()) return disks[index];
  }
  return {};
}

}  // namespace glim2
