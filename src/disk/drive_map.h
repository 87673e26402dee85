// Which image or device stands for a BIOS drive number. GLIM2_DRIVE_<hex>
// (GLIM2_DRIVE_80=disk.img) names it; otherwise 00h and 01h are the floppy
// devices and 80h, 81h, ... the system's whole disks in name order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace glim2 {

using EnvironmentLookup = std::function<const char*(const char*)>;

// The path for the drive, or empty when nothing is mapped or found.
std::string DrivePath(std::uint8_t drive, const EnvironmentLookup& environment);

}  // namespace glim2
