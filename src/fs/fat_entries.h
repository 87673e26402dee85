// FAT entries as values: the copy of the FAT that holds a sector, the entries
// that begin in a sector, the value of an entry (a FAT12 entry may straddle
// two sectors) and what a value means.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/sector.h"
#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/volume_layout.h"

namespace glim2 {

// The first sector of the FAT copy that holds `sector`, a sector of the FAT area.
std::int64_t FatCopyStart(const VolumeLayout& layout, std::int64_t sector);
// One past the last sector of that copy.
std::int64_t FatCopyEnd(const VolumeLayout& layout, std::int64_t sector);

// The clusters whose entries begin in `sector` of the FAT area, in order.
struct FatSectorEntries {
  std::uint64_t first;
  std::uint32_t count;
  std::uint64_t byteBase;  // the sector's first byte within its FAT copy
};
FatSectorEntries EntriesBeginningIn(const VolumeLayout& layout, std::int64_t sector);

// The entry of `cluster`, read from `bytes`, which hold the FAT copy from
// byte `byteBase` on; bytes past their end read as 00h.
std::uint32_t FatEntryValue(std::span<const std::uint8_t> bytes, std::uint64_t byteBase,
                            std::uint64_t cluster, std::uint8_t bits);

// The entries that begin in `sector` with their values, read from `bytes`:
// the sector, and the next one after it when it was read (1024 bytes). An
// entry that runs past the bytes given has no value.
struct FatSectorRows {
  FatSectorEntries entries;
  std::vector<std::optional<std::uint32_t>> values;  // of entries.first, entries.first + 1, ...
};
FatSectorRows FatSectorRowsOf(const VolumeLayout& layout, std::int64_t sector, std::span<const std::uint8_t> bytes);
// The same for drive sector `sector`, whose bytes are `sectorBytes`: the next
// sector is read only when the last entry runs into it.
FatSectorRows ReadFatSectorRows(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout,
                                SectorNumber sector, const Sector& sectorBytes);

enum class FatMeaning { kFree, kNotInChain, kNext, kEndOfChain, kBad, kReserved, kOutside };
// Entries 0 and 1 are reserved whatever they hold; a next cluster beyond the
// cluster count (when the layout knows it) lies outside the volume. On exFAT
// a 0 only says that no chain passes: whether the cluster is free is the
// allocation bitmap's to tell, and a file without a FAT chain leaves 0s.
FatMeaning MeaningOf(const VolumeLayout& layout, std::uint64_t cluster, std::uint32_t value);
// The cluster a next-cluster value names: FAT32 leaves its top four bits out.
std::uint32_t NextClusterOf(const VolumeLayout& layout, std::uint32_t value);

// The FAT12 entry that begins at byte `at` of `bytes`, drive sector `sector`
// (a sector of the FAT area of `layout`): none when no entry begins there, or when it
// straddles into a next sector that cannot be read.
struct Fat12Entry {
  bool begins = false;  // an entry begins at the byte
  std::optional<std::uint32_t> value;
};
Fat12Entry Fat12EntryAt(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout, SectorNumber sector,
                        const Sector& bytes, std::uint16_t at);

}  // namespace glim2
