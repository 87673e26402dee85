// An ext volume as the superblock describes it: where it lies on the drive,
// its block and group geometry and the features that change how its
// structures read; and the reading of whole blocks through the disk
// services, never past the volume or a bounded size.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/ext_fields.h"
#include "fs/ext_superblock.h"

namespace glim2 {

struct ExtVolume {
  SectorNumber firstSector = -1;  // the volume's sector 0: two before the superblock's
  SectorNumber lastSector = -1;
  std::uint32_t blockSize = 0;
  std::uint64_t blocksCount = 0;
  std::uint32_t firstDataBlock = 0;
  std::uint32_t blocksPerGroup = 0;
  std::uint32_t inodesPerGroup = 0;
  std::uint32_t inodesCount = 0;
  std::uint16_t inodeSize = 0;
  std::uint16_t descSize = 0;
  std::uint32_t groupCount = 0;
  std::uint32_t featureCompat = 0;
  std::uint32_t featureIncompat = 0;
  std::uint32_t featureRoCompat = 0;
  std::uint32_t checksumSeed = 0;
  std::uint32_t firstMetaBg = 0;
  std::array<std::uint8_t, 16> uuid{};

  // Whether the geometry is sound enough to find blocks, groups and inodes.
  bool Valid() const { return firstSector >= 0 && blockSize != 0 && groupCount != 0 && inodeSize != 0; }
  bool MetadataCsum() const { return ext::Has(*this, ext::feature::kMetadataCsum); }
  std::uint32_t SectorsPerBlock() const { return blockSize / kSectorSize; }
};

// The one rule for the sizes a superblock gives, which its view holds it to
// (naming what breaks it) and the volume reads by (reading nothing of a size
// that breaks it). A block size of 0 (not known) bounds nothing.
// An inode of 128 bytes or a larger power of two, no larger than a block.
bool ExtInodeSizeSound(std::uint32_t inodeSize, std::uint32_t blockSize);
// A group descriptor of a power of two from `least` to 1024 bytes, no larger
// than a block. The view asks 64 of a 64bit volume, as the kernel does; the
// volume reads from 32, so that such a volume's groups still read (as 32-byte ones).
bool ExtDescSizeSound(std::uint32_t descSize, std::uint32_t least, std::uint32_t blockSize);

// The volume of the superblock read from `superblockSector` (the third
// sector of the volume); its geometry as far as sound (see Valid).
ExtVolume ExtVolumeOf(const ExtSuperblock& superblock, SectorNumber superblockSector);

// The first drive sector of `block`, or -1 when it lies outside the volume.
SectorNumber ExtBlockSector(const ExtVolume& volume, std::uint64_t block);
// The block that holds drive sector `sector`, or -1 outside the volume.
std::int64_t ExtBlockOfSector(const ExtVolume& volume, SectorNumber sector);

// Reads `block` whole into `bytes` (blockSize of them): kStatusOk, or the
// read's status; kStatusSectorNotFound for a block outside the volume.
std::uint8_t ReadExtBlock(DiskServices& disk, const ExtVolume& volume, std::uint64_t block,
                          std::vector<std::uint8_t>& bytes);

}  // namespace glim2
