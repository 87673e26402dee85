// What the ext decoder targets share: the volume a structure's bytes belong
// to, made from the first bytes of the input (block and inode sizes, the
// descriptor size, the features, the checksum seed), and the checks of a
// decoded directory block.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/le_fields.h"
#include "fs/ext_directory.h"
#include "fs/ext_fields.h"
#include "fs/ext_volume.h"

namespace glim2::fuzz {

constexpr std::size_t kExtVolumeHeader = 16;

// The volume told by the first kExtVolumeHeader bytes of `header`.
inline ExtVolume ExtVolumeOfHeader(std::span<const std::uint8_t> header) {
  ExtVolume v;
  v.firstSector = 0;
  v.blockSize = 1024u << (header[0] % 7);
  v.inodeSize = static_cast<std::uint16_t>(128u << (header[1] % 3));
  v.descSize = header[1] & 0x80 ? 64 : 32;
  v.featureCompat = header[2];
  v.featureIncompat = ReadLe(header, 3, 4);
  v.featureRoCompat = ReadLe(header, 7, 4);
  v.checksumSeed = ReadLe(header, 11, 4);
  v.groupCount = 1u + header[15];
  v.blocksPerGroup = 8 * v.blockSize;
  v.inodesPerGroup = 256;
  v.inodesCount = v.groupCount * v.inodesPerGroup;
  v.blocksCount = std::uint64_t{v.groupCount} * v.blocksPerGroup;
  v.lastSector = static_cast<SectorNumber>(v.blocksCount * v.SectorsPerBlock() - 1);
  return v;
}

// Every entry inside its block, its name as long as it says, the index no longer than its limit.
inline void CheckDirectory(std::span<const std::uint8_t> block, const ExtDirBlock& d) {
  for (const ExtDirEntry& e : d.entries) {
    if (e.deleted ? e.nameLength == 0 : e.inode == 0) std::abort();
    if (std::size_t{e.offset} + ext::kDirEntryHeader + e.nameLength > block.size()) std::abort();
    if (e.name.size() != e.nameLength) std::abort();
  }
  if (d.index.size() > d.limit || d.index.size() > block.size() / 8) std::abort();
}

}  // namespace glim2::fuzz
