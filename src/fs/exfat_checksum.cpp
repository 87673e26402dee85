/*
 * Recomputes the checksum of the boot region and compares it with the stored copies, up to the
 * first that differs. CheckExFatBootRegion reads the region together with the checksum sector,
 * lays the caller's boot sector over the start, and sums everything but the last sector.
 */
#include "fs/exfat_checksum.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/le_fields.h"
#include "disk/sector_peek.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

// Bytes of sector 0 that the checksum leaves out: they change while mounted.
constexpr std::array<std::size_t, 3> kUnsummed = {0x6A, 0x6B, 0x70};

}  // namespace

std::uint32_t ExFatBootChecksum(std::span<const std::uint8_t> region, std::size_t bytesPerSector) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < region.size(); ++i) {
    if (i < bytesPerSector && (i == kUnsummed[0] || i == kUnsummed[1] || i == kUnsummed[2])) continue;
    // Rotates the sum right by one bit, then adds the byte: a sum of 1 and a byte of 2 give
    // 80000002h. A byte left out causes no rotation either.
    sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + region[i];
  }
  return sum;
}

ExFatChecksum CheckExFatBootRegion(DiskServices& disk, SectorNumber driveSectors, SectorNumber at,
                                   const Sector& bootSector) {
  // The region is counted in the volume's own sectors.
  std::size_t bytesPerSector = std::size_t{kSectorSize} << exfat::UnitShift(bootSector);
  std::size_t regionBytes = exfat::kChecksummedSectors * bytesPerSector;
  // One sector more than is summed: at 4096 bytes per sector, 45056 bytes are summed and 49152
  // read, which is 96 drive sectors.
  std::vector<std::uint8_t> bytes(regionBytes + bytesPerSector);
  ExFatChecksum c;
  auto regionSectors = static_cast<std::uint32_t>(bytes.size() / kSectorSize);
  if (PeekSectors(disk, driveSectors, at, regionSectors, bytes.data()) != kStatusOk) return c;
  // Must follow the read, which fills the same bytes.
  std::copy(bootSector.begin(), bootSector.end(), bytes.begin());
  c.read = true;
  std::span<const std::uint8_t> all(bytes);
  c.computed = ExFatBootChecksum(all.first(regionBytes), bytesPerSector);
  c.stored = ReadLe(all, regionBytes, 4);
  c.copies = bytesPerSector / 4;
  for (std::size_t copy = 1; copy <= c.copies && c.firstWrong == 0; ++copy) {
    std::uint32_t word = ReadLe(all, regionBytes + 4 * (copy - 1), 4);
    if (word != c.computed) {
      c.firstWrong = copy;
      c.wrongValue = word;
    }
  }
  c.matches = c.firstWrong == 0;
  return c;
}

}  // namespace glim2
