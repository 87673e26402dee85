// Any sector as a partition table, read at any sector inside or outside any
// extended partition: each field within its width, and a start on a drive
// below 2^31 sectors a 32-bit number.
// Input: flags (1: bit 0 a drive of 64-bit sector numbers), the table's
// sector (8), the extended partition's start (8) and size (4), the sector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fs/partition_entry.h"

namespace {

constexpr std::size_t kHeader = 1 + 8 + 8 + 4;

template <class T>
T ValueAt(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < kHeader) return 0;
  const bool wide = data[0] & 1;
  const auto tableSector = ValueAt<SectorNumber>(data + 1);
  const ExtendedPartition extended{ValueAt<SectorNumber>(data + 9), ValueAt<std::uint32_t>(data + 17)};
  const std::span<const std::uint8_t> sector(data + kHeader, size - kHeader);

  const PartitionTable table = ReadPartitionTable(sector);
  for (int k = 1; k <= partition::kEntries; ++k) {
    const PartitionEntry& e = table[static_cast<std::size_t>(k - 1)];
    if (e.bootFlag > 0xFF || e.startHead > 0xFF || e.endHead > 0xFF || e.startCylinderSector > 0xFFFF ||
        e.endCylinderSector > 0xFFFF)
      std::abort();
    const SectorNumber start = PartitionStart(e, tableSector, extended, wide);
    if (!wide && start != WrapSector(start, false)) std::abort();
  }
  return 0;
}
