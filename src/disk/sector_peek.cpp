/*
 * A run that is not wholly inside the drive is refused without the disk being read.
 */
#include "disk/sector_peek.h"

namespace glim2 {

std::uint8_t PeekSectors(DiskServices& disk, SectorNumber driveSectors, SectorNumber first, std::uint32_t count,
                         std::uint8_t* into) {
  if (first < 0 || first + count > driveSectors) return kStatusRefused;
  return disk.ReadSectors(first, count, into);
}

}  // namespace glim2
