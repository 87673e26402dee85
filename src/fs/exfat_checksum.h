// The exFAT boot checksum: computed over sectors 0 to 10 of the volume and
// compared with the one sector 11 keeps in every 32-bit word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/sector.h"
#include "base/sector_number.h"
#include "disk/disk_services.h"

namespace glim2 {

// The published boot checksum over `region` (sectors 0 to 10 of the volume),
// which leaves out the volume flags and the percent in use of sector 0.
std::uint32_t ExFatBootChecksum(std::span<const std::uint8_t> region, std::size_t bytesPerSector);

struct ExFatChecksum {
  bool read = false;         // the region and sector 11 could be read
  bool matches = false;      // every 32-bit word of sector 11 holds `computed`
  std::uint32_t stored = 0;  // the first word of sector 11
  std::uint32_t computed = 0;
  // The first copy (word of sector 11, from 1) that is not `computed`, and
  // what it holds; 0 when every copy matches.
  std::size_t firstWrong = 0;
  std::uint32_t wrongValue = 0;
  std::size_t copies = 0;  // words in sector 11
};
// Reads the boot region of the volume whose boot sector lies at drive sector
// `at`; sector 0 is taken from `bootSector`, as the view shows it.
ExFatChecksum CheckExFatBootRegion(DiskServices& disk, SectorNumber driveSectors, SectorNumber at,
                                   const Sector& bootSector);

}  // namespace glim2
