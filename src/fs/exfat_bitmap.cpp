/*
 * Finds the exFAT allocation bitmap once, in the constructor, then answers queries about single
 * clusters through a one-sector cache. When the search finds no bitmap, firstCluster_ stays 0 and
 * InUse gives no answer for a cluster.
 */
#include "fs/exfat_bitmap.h"

#include <vector>

#include "base/le_fields.h"
#include "disk/sector_peek.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

// The bitmap entry comes among the first entries of the root directory.
constexpr std::uint32_t kRootSectorsLooked = 8;
// Bit 0 of its flags tells the second bitmap of a TexFAT volume from the first.
constexpr Field kBitmapFlags{0x01, 1};

}  // namespace

ExFatBitmap::ExFatBitmap(DiskServices& disk, SectorNumber driveSectors, const DrawnVolume& volume)
    : disk_(disk), driveSectors_(driveSectors), layout_(volume.layout) {
  // Cluster numbers start at 2, so a smaller root number leads to no sectors.
  if (volume.rootCluster < 2) return;
  std::uint32_t sectors = std::min(kRootSectorsLooked, layout_.sectorsPerCluster);
  std::vector<std::uint8_t> root(std::size_t{sectors} * kSectorSize);
  if (sectors == 0 || PeekSectors(disk_, driveSectors_, ClusterFirstSector(layout_, volume.rootCluster), sectors,
                                  root.data()) != kStatusOk)
    return;
  for (std::size_t at = 0; at + exfat::kEntrySize <= root.size(); at += exfat::kEntrySize) {
    std::span<const std::uint8_t> entry(root.data() + at, exfat::kEntrySize);
    if (entry[0] == exfat::kEndOfDirectory) return;
    if (entry[0] != exfat::kAllocationBitmap || (ReadLe(entry, kBitmapFlags) & 1) != 0) continue;
    firstCluster_ = ReadLe(entry, exfat::kFirstCluster);
    length_ = ReadLe64(entry, exfat::kDataLength);
    return;
  }
}

std::optional<bool> ExFatBitmap::InUse(std::uint32_t cluster) {
  if (!Found() || cluster < 2) return std::nullopt;
  std::uint64_t bit = cluster - 2;
  std::uint64_t byte = bit / 8;
  if (byte >= length_) return std::nullopt;
  // Cluster 5000 is bit 4998, which lies in byte 624 of the bitmap: sector 1, byte 112, bit 6.
  auto index = static_cast<std::int64_t>(byte / kSectorSize);
  if (index != sectorIndex_) {
    // Cleared before the read, so that a failed one cannot leave the old index standing for a
    // buffer whose content may have changed.
    sectorIndex_ = -1;
    if (PeekSectors(disk_, driveSectors_, AddSectorsIn(layout_.wide, ClusterFirstSector(layout_, firstCluster_), index),
                    1, sector_.data()) != kStatusOk)
      return std::nullopt;
    sectorIndex_ = index;
  }
  return (sector_[byte % kSectorSize] >> (bit % 8) & 1) != 0;
}

}  // namespace glim2
