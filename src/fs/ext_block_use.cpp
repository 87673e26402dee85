/*
 * Tells whether a run of sectors touches an allocated ext block, through a returned function with
 * its own cache. Sectors become block numbers, each block gives a group and a bit, and a group's
 * bitmap is loaded when first needed. A bitmap is not read again, so later changes on disk go
 * unseen.
 */
#include "fs/ext_block_use.h"

#include <map>
#include <memory>
#include <vector>

#include "fs/ext_fields.h"
#include "fs/ext_group_descriptor.h"

namespace glim2 {

SectorsInUse ExtBlocksInUse(DiskServices& disk, const ExtVolume& volume) {
  // Each group's bitmap read once, empty where it marks nothing.
  auto bitmaps = std::make_shared<std::map<std::uint32_t, std::vector<std::uint8_t>>>();
  // `disk` is held by reference and must outlive the returned function; `volume` is a copy, and
  // copies of the function share one cache.
  return [&disk, volume, bitmaps](SectorNumber first, std::uint64_t count) {
    const std::int64_t from = ExtBlockOfSector(volume, first);
    const std::int64_t to = ExtBlockOfSector(volume, first + static_cast<SectorNumber>(count) - 1);
    if (from < 0 || to < 0 || volume.blocksPerGroup == 0) return false;
    for (auto block = static_cast<std::uint64_t>(from); block <= static_cast<std::uint64_t>(to); ++block) {
      if (block < volume.firstDataBlock) continue;
      const std::uint64_t index = block - volume.firstDataBlock;
      const auto group = static_cast<std::uint32_t>(index / volume.blocksPerGroup);
      // With 32768 blocks per group and first block 0, block 32781 is group 1, bit 13: byte 1, bit
      // 5.
      const std::uint64_t bit = index % volume.blocksPerGroup;
      auto found = bitmaps->find(group);
      if (found == bitmaps->end()) {
        std::vector<std::uint8_t> bytes;
        ExtGroupTable table = ReadExtGroup(disk, volume, group);
        if (!table.groups.empty() && !(table.groups[0].flags & ext::kBlockUninit) &&
            ReadExtBlock(disk, volume, table.groups[0].blockBitmap, bytes) != kStatusOk)
          bytes.clear();
        found = bitmaps->emplace(group, std::move(bytes)).first;
      }
      const std::vector<std::uint8_t>& bitmap = found->second;
      if (bit / 8 < bitmap.size() && (bitmap[bit / 8] >> (bit % 8) & 1)) return true;
    }
    return false;
  };
}

}  // namespace glim2
