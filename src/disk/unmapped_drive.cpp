/*
 * Words the fault of an unassigned drive number and hands it to RefusedDrive: 81h yields "$81" and
 * the variable name GLIM2_DRIVE_81.
 */
#include "disk/unmapped_drive.h"

#include <cstdio>

namespace glim2 {
namespace {

DriveFault UnmappedFault(std::uint8_t drive) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", drive);
  return {std::string("устройство $") + hex,
          std::string("ничего не назначено (GLIM2_DRIVE_") + hex + "=<путь> или путь в командной строке)"};
}

}  // namespace

UnmappedDrive::UnmappedDrive(std::uint8_t drive) : RefusedDrive(UnmappedFault(drive)) {}

}  // namespace glim2
