#include "disk/unmapped_drive.h"

#include <cstdio>

namespace glim2 {

DriveFault UnmappedDrive::Fault() const {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", drive_);
  return {std::string("устройство $") + hex,
          std::string("ничего не назначено (GLIM2_DRIVE_") + hex + "=<путь> или путь в командной строке)"};
}

}  // namespace glim2
