// The exFAT boot sector as the boot sector view shows it: its own field list,
// and the boot checksum of sectors 0 to 10 compared with the one sector 11
// keeps. The view itself (title, keys, layout) is the boot sector view's.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/program.h"

namespace glim2 {

// The published boot checksum over `region` (sectors 0 to 10 of the volume),
// which leaves out the volume flags and the percent in use of sector 0.
std::uint32_t ExFatBootChecksum(std::span<const std::uint8_t> region, std::size_t bytesPerSector);

struct ExFatChecksum {
  bool read = false;         // the region and sector 11 could be read
  bool matches = false;      // every 32-bit word of sector 11 holds `computed`
  std::uint32_t stored = 0;  // the first word of sector 11
  std::uint32_t computed = 0;
};
// Reads the boot region of the volume whose boot sector `bootSector` is the
// current one; sector 0 is taken from `bootSector`, as the view shows it.
ExFatChecksum CheckExFatBootRegion(Program& program, const Sector& bootSector);

// The field lines of the view, after its title and rule.
std::vector<std::string> ExFatBootFieldLines(const Sector& bootSector, const ExFatChecksum& checksum);

}  // namespace glim2
