// The drive of a number that names no image or device: no variable maps it
// and the system has no such disk. It offers no services; its fault says how
// to give it a path.
#pragma once
#include <cstdint>

#include "disk/refused_drive.h"

namespace glim2 {

class UnmappedDrive : public RefusedDrive {
 public:
  explicit UnmappedDrive(std::uint8_t drive);
};

}  // namespace glim2
