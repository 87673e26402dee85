#include "fs/fat_entries.h"

#include <algorithm>
#include <array>

#include "base/le_fields.h"
#include "disk/sector_peek.h"
#include "fs/volume_layout.h"

namespace glim2 {

std::int64_t FatCopyStart(const VolumeLayout& layout, std::int64_t sector) {
  const auto copy = static_cast<std::int64_t>(layout.fatSectors);
  if (copy <= 0 || sector < layout.fatStart) return layout.fatStart;
  return layout.fatStart + (sector - layout.fatStart) / copy * copy;
}

std::int64_t FatCopyEnd(const VolumeLayout& layout, std::int64_t sector) {
  if (layout.fatSectors == 0) return layout.fatEnd;
  return std::min(FatCopyStart(layout, sector) + static_cast<std::int64_t>(layout.fatSectors), layout.fatEnd);
}

FatSectorEntries EntriesBeginningIn(const VolumeLayout& layout, std::int64_t sector) {
  const std::uint64_t bits = FatEntryBits(layout);
  const auto base = static_cast<std::uint64_t>(sector - FatCopyStart(layout, sector)) * kSectorSize;
  // Entry N begins at byte N x bits / 8, rounded down.
  auto firstFrom = [&](std::uint64_t byte) { return (byte * 8 + bits - 1) / bits; };
  std::uint64_t first = firstFrom(base);
  return {first, static_cast<std::uint32_t>(firstFrom(base + kSectorSize) - first), base};
}

std::uint32_t FatEntryValue(std::span<const std::uint8_t> bytes, std::uint64_t byteBase, std::uint64_t cluster,
                            std::uint8_t bits) {
  std::uint64_t at = cluster * bits / 8 - byteBase;
  if (at >= bytes.size()) return 0;
  if (bits != 12) return ReadLe(bytes, at, bits / 8);
  // Two entries share three bytes: the even one the low 12 bits, the odd one the high.
  std::uint32_t pair = ReadLe(bytes, at, 2);
  return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

namespace {

// The byte of the FAT copy after the last one of the entry of `cluster`.
std::uint64_t EntryEnd(std::uint64_t cluster, std::uint8_t bits) { return (cluster * bits + bits - 1) / 8 + 1; }

// A sector and the one after it, for the entries that run into it.
struct TwoSectors {
  std::array<std::uint8_t, 2 * kSectorSize> bytes{};
  std::size_t read = kSectorSize;  // how many of them hold what the drive holds
};

// `sectorBytes`, and the next sector after it when `needNext` and it can be read.
TwoSectors WithNextSector(DiskServices& disk, SectorNumber driveSectors, SectorNumber sector, const Sector& sectorBytes,
                          bool needNext) {
  TwoSectors two;
  std::copy(sectorBytes.begin(), sectorBytes.end(), two.bytes.begin());
  if (needNext && PeekSectors(disk, driveSectors, sector + 1, 1, two.bytes.data() + kSectorSize) == kStatusOk)
    two.read = two.bytes.size();
  return two;
}

}  // namespace

FatSectorRows FatSectorRowsOf(const VolumeLayout& layout, std::int64_t sector, std::span<const std::uint8_t> bytes) {
  FatSectorRows rows{EntriesBeginningIn(layout, sector), {}};
  const std::uint8_t bits = FatEntryBits(layout);
  for (std::uint64_t i = 0; i < rows.entries.count; ++i) {
    const std::uint64_t cluster = rows.entries.first + i;
    if (EntryEnd(cluster, bits) > rows.entries.byteBase + bytes.size())
      rows.values.push_back(std::nullopt);
    else
      rows.values.push_back(FatEntryValue(bytes, rows.entries.byteBase, cluster, bits));
  }
  return rows;
}

FatSectorRows ReadFatSectorRows(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout,
                                SectorNumber sector, const Sector& sectorBytes) {
  const FatSectorEntries entries = EntriesBeginningIn(layout, sector);
  const bool straddles = entries.count > 0 && EntryEnd(entries.first + entries.count - 1, FatEntryBits(layout)) >
                                                  entries.byteBase + kSectorSize;
  const TwoSectors two = WithNextSector(disk, driveSectors, sector, sectorBytes, straddles);
  return FatSectorRowsOf(layout, sector, std::span(two.bytes).first(two.read));
}

FatMeaning MeaningOf(const VolumeLayout& layout, std::uint64_t cluster, std::uint32_t value) {
  if (cluster < 2) return FatMeaning::kReserved;
  const std::uint8_t bits = FatEntryBits(layout);
  // FAT32 entries are 28-bit numbers; exFAT's use all 32 bits.
  const std::uint32_t top = bits == 12 ? 0xFFF : bits == 16 ? 0xFFFF : layout.kind == kFat32 ? 0x0FFFFFFF : 0xFFFFFFFF;
  const std::uint32_t v = value & top;
  if (v == 0) return layout.kind == kExFat ? FatMeaning::kNotInChain : FatMeaning::kFree;
  if (v == 1) return FatMeaning::kReserved;
  if (v == top - 8) return FatMeaning::kBad;
  // exFAT ends a chain with FFFFFFFFh alone; FFFFFFF8h to FFFFFFFEh are no clusters.
  if (layout.kind == kExFat ? v == top : v >= top - 7) return FatMeaning::kEndOfChain;
  if (v >= top - 15) return FatMeaning::kReserved;
  if (layout.clusterCount != 0 && v > std::uint64_t{layout.clusterCount} + 1) return FatMeaning::kOutside;
  return FatMeaning::kNext;
}

std::uint32_t NextClusterOf(const VolumeLayout& layout, std::uint32_t value) {
  return layout.kind == kFat32 ? value & 0x0FFFFFFF : value;
}

Fat12Entry Fat12EntryAt(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout, SectorNumber sector,
                        const Sector& sectorBytes, std::uint16_t at) {
  const std::int64_t s = sector;
  const std::uint64_t base = static_cast<std::uint64_t>(s - FatCopyStart(layout, s)) * kSectorSize;
  const std::uint64_t byte = base + at;
  Fat12Entry entry;
  // Entries 2k and 2k + 1 begin at bytes 3k and 3k + 1; none begins at 3k + 2.
  if (byte % 3 == 2) return entry;
  entry.begins = true;
  std::uint64_t cluster = byte / 3 * 2 + byte % 3;
  const bool straddles = at == kSectorSize - 1;
  const TwoSectors two = WithNextSector(disk, driveSectors, s, sectorBytes, straddles);
  if (straddles && two.read == kSectorSize) return entry;
  entry.value = FatEntryValue(two.bytes, base, cluster, 12);
  return entry;
}

}  // namespace glim2
