/*
 * Turns decoded superblock fields into a volume geometry and maps block numbers to drive sectors
 * and back with it. A size that fails its check is stored as 0, and a descSize of 0 makes
 * groupCount 0 too, so Valid() then fails. Mapping and reading blocks need only the start, block
 * size and block count, so they still work when the group or inode geometry is unsound.
 */
#include "fs/ext_volume.h"

#include <bit>

#include "fs/ext_fields.h"

namespace glim2 {

bool ExtInodeSizeSound(std::uint32_t inodeSize, std::uint32_t blockSize) {
  return inodeSize >= ext::kGoodOldInodeSize && std::has_single_bit(inodeSize) &&
         (blockSize == 0 || inodeSize <= blockSize);
}

bool ExtDescSizeSound(std::uint32_t descSize, std::uint32_t least, std::uint32_t blockSize) {
  return descSize >= least && std::has_single_bit(descSize) && descSize <= ext::kMaxDescSize &&
         (blockSize == 0 || descSize <= blockSize);
}

ExtVolume ExtVolumeOf(const ExtSuperblock& s, SectorNumber superblockSector) {
  ExtVolume v;
  v.firstSector = superblockSector - static_cast<SectorNumber>(ext::kSuperblockOffset / kSectorSize);
  v.blockSize = s.blockSize;
  v.blocksCount = s.blocksCount;
  v.firstDataBlock = s.firstDataBlock;
  v.blocksPerGroup = s.blocksPerGroup;
  v.inodesPerGroup = s.inodesPerGroup;
  v.inodesCount = s.inodesCount;
  v.inodeSize = s.blockSize != 0 && ExtInodeSizeSound(s.inodeSize, s.blockSize) ? s.inodeSize : 0;
  v.descSize = s.blockSize != 0 && ExtDescSizeSound(s.descSize, ext::kMinDescSize, s.blockSize) ? s.descSize : 0;
  // One block of inode bitmap has blockSize x 8 bits, so 4096-byte blocks allow at most 32768
  // inodes per group; a larger count leaves no groups.
  v.groupCount = v.descSize != 0 && s.inodesPerGroup != 0 && s.inodesPerGroup <= s.blockSize * 8u ? s.groupCount : 0;
  v.featureCompat = s.featureCompat;
  v.featureIncompat = s.featureIncompat;
  v.featureRoCompat = s.featureRoCompat;
  v.checksumSeed = s.checksumSeed;
  v.firstMetaBg = s.firstMetaBg;
  v.uuid = s.uuidBytes;
  if (v.firstSector < 0 || v.blockSize == 0) {
    v.firstSector = -1;
    return v;
  }
  // Volumes past 2^63 bytes are past any drive: the end is kept at the limit.
  std::uint64_t sectors = v.blocksCount * v.SectorsPerBlock();
  // Below 2^48 blocks of at most 128 sectors the product cannot wrap, and a wrapped one is not
  // used. 1000 blocks of 4096 bytes from sector 2048 end at 2048 + 8000 - 1 = 10047.
  bool fits = v.blocksCount < (std::uint64_t{1} << 48) && sectors != 0;
  v.lastSector = fits ? v.firstSector + static_cast<SectorNumber>(sectors) - 1 : INT64_MAX;
  return v;
}

SectorNumber ExtBlockSector(const ExtVolume& v, std::uint64_t block) {
  if (v.firstSector < 0 || v.blockSize == 0 || block >= v.blocksCount || block >= (std::uint64_t{1} << 48)) return -1;
  return v.firstSector + static_cast<SectorNumber>(block * v.SectorsPerBlock());
}

std::int64_t ExtBlockOfSector(const ExtVolume& v, SectorNumber sector) {
  if (v.firstSector < 0 || v.blockSize == 0 || sector < v.firstSector || sector > v.lastSector) return -1;
  return (sector - v.firstSector) / v.SectorsPerBlock();
}

std::uint8_t ReadExtBlock(DiskServices& disk, const ExtVolume& v, std::uint64_t block,
                          std::vector<std::uint8_t>& bytes) {
  SectorNumber first = ExtBlockSector(v, block);
  if (first < 0) return kStatusSectorNotFound;
  // Reached only for a block inside the volume; otherwise the caller's buffer stays as it was.
  bytes.assign(v.blockSize, 0);
  return disk.ReadSectors(first, v.SectorsPerBlock(), bytes.data());
}

}  // namespace glim2
