// A partition table entry: four of 16 bytes from 1BEh of the sector.
#pragma once
#include <cstdint>

#include "base/le_fields.h"
#include "base/sector_number.h"

namespace glim2::partition {

constexpr std::uint16_t kTableOffset = 0x1BE;
constexpr std::uint16_t kEntrySize = 16;
constexpr int kEntries = 4;

constexpr Field kBootFlag{0x00, 1};
constexpr Field kStartHead{0x01, 1};
constexpr Field kStartCylinderSector{0x02, 2};
constexpr Field kSystemCode{0x04, 1};
constexpr Field kEndHead{0x05, 1};
constexpr Field kEndCylinderSector{0x06, 2};
constexpr Field kRelativeStart{0x08, 4};
constexpr Field kRelativeSize{0x0C, 4};

// Entry 1 to 4 as a field of the sector.
constexpr Field InEntry(int entry, Field field) {
  return Within(kTableOffset + kEntrySize * (entry - 1), field);
}

}  // namespace glim2::partition

namespace glim2 {

// The extended partition last entered from a partition table outside it: the
// links between the extended boot records inside it count from its start.
struct ExtendedPartition {
  SectorNumber start = -1;
  std::uint32_t sectors = 0;

  bool Holds(SectorNumber sector) const { return start >= 0 && sector >= start && sector - start < sectors; }
};

}  // namespace glim2
