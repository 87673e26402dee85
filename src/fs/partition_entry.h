// A partition table entry: four of 16 bytes from 1BEh of the sector, as
// fields (little-endian, Field) and as values.
#pragma once
#include <array>
#include <cstdint>
#include <span>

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
static_assert(End(kRelativeSize) == kEntrySize);
// The four entries end where the boot signature 55h AAh begins.
static_assert(kTableOffset + kEntries * kEntrySize == 0x1FE);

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

// One entry's fields as the table stores them, each widened to 32 bits.
struct PartitionEntry {
  std::uint32_t bootFlag = 0;
  std::uint32_t startHead = 0;
  std::uint32_t startCylinderSector = 0;
  std::uint32_t systemCode = 0;
  std::uint32_t endHead = 0;
  std::uint32_t endCylinderSector = 0;
  std::uint32_t relativeStart = 0;
  std::uint32_t relativeSize = 0;
};
// Entries 1 to 4 at [0] to [3].
using PartitionTable = std::array<PartitionEntry, partition::kEntries>;

// The table of a master or extended boot record.
PartitionTable ReadPartitionTable(std::span<const std::uint8_t> sector);

// Types 05h, 0Fh and 85h lead to an extended boot record.
bool IsExtendedType(std::uint32_t systemCode);

// The first sector of the entry's partition in the table at `tableSector`:
// its relative start counts from that sector, except in a link between
// extended boot records inside `extended`, which counts from the extended
// partition's start. `wide`: the drive has 64-bit sector numbers.
SectorNumber PartitionStart(const PartitionEntry& entry, SectorNumber tableSector, const ExtendedPartition& extended,
                            bool wide);

}  // namespace glim2
