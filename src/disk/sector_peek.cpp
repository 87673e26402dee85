#include "disk/sector_peek.h"

namespace glim2 {

std::uint8_t PeekSectors(Program& program, SectorNumber first, std::uint32_t count, std::uint8_t* into) {
  if (first < 0 || first + count > program.drive.totalSectors) return kStatusRefused;
  return program.disk.ReadSectors(first, count, into);
}

}  // namespace glim2
