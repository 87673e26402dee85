// Reading sectors that a view needs besides the current one (the rest of a
// FAT12 entry, an exFAT boot region) into a buffer of the caller's: the
// current sector, SectorBuffer and the history stay as they are.
#pragma once
#include <cstdint>

#include "state/program.h"

namespace glim2 {

// `count` sectors from `first` into `into` (count x 512 bytes). 255 when any
// of them lies outside the drive, else the drive's status.
std::uint8_t PeekSectors(Program& program, SectorNumber first, std::uint32_t count, std::uint8_t* into);

}  // namespace glim2
