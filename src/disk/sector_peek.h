// Reading sectors that a view or a decoder needs besides the current one (the
// rest of a FAT12 entry, an exFAT boot region) into a buffer of the caller's:
// the editor's current sector and its history stay as they are.
#pragma once
#include <cstdint>

#include "base/sector_number.h"
#include "disk/disk_services.h"

namespace glim2 {

// `count` sectors from `first` into `into` (count x 512 bytes). 255 when any
// of them lies outside the drive's `driveSectors`, else the drive's status.
std::uint8_t PeekSectors(DiskServices& disk, SectorNumber driveSectors, SectorNumber first, std::uint32_t count,
                         std::uint8_t* into);

}  // namespace glim2
