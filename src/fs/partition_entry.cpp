/*
 * Reads a partition table's four entries and finds the drive sector where an entry's partition
 * starts.
 */
#include "fs/partition_entry.h"

namespace glim2 {

PartitionTable ReadPartitionTable(std::span<const std::uint8_t> sector) {
  PartitionTable table;
  for (int k = 1; k <= partition::kEntries; ++k) {
    auto field = [&](Field f) { return ReadLe(sector, partition::InEntry(k, f)); };
    // The values follow the member order of PartitionEntry; all have one type, so a swap would
    // still compile.
    table[static_cast<std::size_t>(k - 1)] = {
        field(partition::kBootFlag),      field(partition::kStartHead),   field(partition::kStartCylinderSector),
        field(partition::kSystemCode),    field(partition::kEndHead),     field(partition::kEndCylinderSector),
        field(partition::kRelativeStart), field(partition::kRelativeSize)};
  }
  return table;
}

bool IsExtendedType(std::uint32_t systemCode) { return systemCode == 0x05 || systemCode == 0x0F || systemCode == 0x85; }

SectorNumber PartitionStart(const PartitionEntry& entry, SectorNumber tableSector, const ExtendedPartition& extended,
                            bool wide) {
  // With `extended` starting at 2048 and a table at 10048, a link of relative start 20000 leads to
  // 22048, but an NTFS entry of relative start 63 to 10111.
  const bool link = IsExtendedType(entry.systemCode) && extended.Holds(tableSector);
  return AddSectorsIn(wide, link ? extended.start : tableSector, entry.relativeStart);
}

}  // namespace glim2
