// The one type of every sector number the program keeps, and the width its
// arithmetic wraps in. Drives below 2^31 sectors keep the 32-bit numbers of the
// DOS program (sums wrap, so stepping past 7FFFFFFFh lands on a negative number
// that the bounds check refuses); larger drives count in 64 bits.
#pragma once
#include <cstdint>

namespace glim2 {

using SectorNumber = std::int64_t;

// The first drive size that needs 64-bit sector numbers.
constexpr SectorNumber kWideDriveSectors = SectorNumber{1} << 31;

constexpr bool IsWideDrive(SectorNumber totalSectors) { return totalSectors >= kWideDriveSectors; }

// A value brought into the drive's width: 32-bit wrapping on narrow drives.
constexpr SectorNumber WrapSector(SectorNumber value, bool wide) {
  if (wide) return value;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// a + b in the drive's width.
constexpr SectorNumber AddSectorsIn(bool wide, SectorNumber a, std::int64_t b) {
  return WrapSector(static_cast<SectorNumber>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)), wide);
}

}  // namespace glim2
