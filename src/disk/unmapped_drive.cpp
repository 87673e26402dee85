/*
 * Builds the fault text for an unassigned drive number, written as two hex digits: 128 gives "$80"
 * and names the variable GLIM2_DRIVE_80.
 */
#include "disk/unmapped_drive.h"
#include "lang/catalog.h"

#include <cstdio>

namespace glim2 {
namespace {

DriveFault UnmappedFault(std::uint8_t drive) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", drive);
  return {std::string(Tr("устройство $")) + hex,
          std::string(Tr("ничего не назначено (GLIM2_DRIVE_")) + hex + Tr("=<путь> или путь в командной строке)")};
}

}  // namespace

UnmappedDrive::UnmappedDrive(std::uint8_t drive) : RefusedDrive(UnmappedFault(drive)) {}

}  // namespace glim2
