// An XFS volume as the superblock describes it: where it lies on the drive,
// its block, sector, inode and AG geometry, and the features that change how
// its structures read; the numbers XFS gives blocks and inodes (the AG in
// the high bits, the place within it in the low ones) turned into drive
// sectors; and the reading of whole blocks, never past the volume.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/xfs_superblock.h"

namespace glim2 {

struct XfsVolume {
  SectorNumber firstSector = -1;  // the drive sector of the primary superblock
  SectorNumber lastSector = -1;
  std::uint32_t blockSize = 0;
  std::uint32_t sectorSize = 0;  // the volume's, of which the AG headers take one each
  std::uint64_t dataBlocks = 0;
  std::uint32_t agBlocks = 0;
  std::uint32_t agCount = 0;
  std::uint8_t agBlockLog = 0;
  std::uint16_t inodeSize = 0;
  std::uint8_t inodesPerBlockLog = 0;
  std::uint32_t dirBlockSize = 0;
  std::uint64_t rootInode = 0;
  bool v5 = false;
  bool ftype = false;
  bool bigtime = false;
  bool nrext64 = false;
  bool sparseInodes = false;            // inode B+tree records with a hole mask
  std::array<std::uint8_t, 16> uuid{};  // what v5 blocks carry: sb_meta_uuid with META_UUID

  // Whether the geometry is sound enough to find blocks, AGs and inodes.
  bool Valid() const { return firstSector >= 0 && blockSize != 0 && agCount != 0 && inodeSize != 0; }
  std::uint32_t SectorsPerBlock() const { return blockSize / kSectorSize; }
};

XfsVolume XfsVolumeOf(const XfsSuperblock& superblock, SectorNumber superblockSector);

// The superblock at drive sector `sector`: its first 512 bytes, then the
// whole sector of the size it gives (up to 32 KiB), so that v5's CRC covers
// what the format sums; kUnreadable where the first read fails.
XfsSuperblock ReadXfsSuperblock(DiskServices& disk, SectorNumber sector);

// A file-system block number (AG << agblklog | block) as its AG and the block within it.
struct XfsAgBlock {
  std::uint32_t ag = 0;
  std::uint32_t block = 0;
};
XfsAgBlock XfsSplitFsBlock(const XfsVolume& volume, std::uint64_t fsBlock);
// The block's place counted from the volume's start (AG * agblocks + block):
// what a drive sector comes from; UINT64_MAX where the number is outside the volume.
std::uint64_t XfsLinearBlock(const XfsVolume& volume, std::uint64_t fsBlock);
// The first drive sector of a file-system block, or of an AG's block; -1 outside the volume.
SectorNumber XfsFsBlockSector(const XfsVolume& volume, std::uint64_t fsBlock);
SectorNumber XfsAgBlockSector(const XfsVolume& volume, std::uint32_t ag, std::uint32_t agBlock);
// The drive sector of AG `ag`'s header `index` (0 superblock, 1 AGF, 2 AGI, 3 AGFL); -1 past the AGs.
SectorNumber XfsAgHeaderSector(const XfsVolume& volume, std::uint32_t ag, int index);

// An inode number as XFS numbers them: AG, block within the AG, inode within the block.
struct XfsInodePlace {
  std::uint32_t ag = 0;
  std::uint32_t agBlock = 0;
  std::uint32_t index = 0;
  SectorNumber sector = -1;  // the drive sector it starts in, -1 when outside the volume
  std::uint32_t byte = 0;    // into that sector
};
XfsInodePlace LocateXfsInode(const XfsVolume& volume, std::uint64_t inode);
// The inode number of AG `ag`, its block `agBlock`, the `index`th inode there.
std::uint64_t XfsInodeNumber(const XfsVolume& volume, std::uint32_t ag, std::uint32_t agBlock, std::uint32_t index);

// Reads `count` blocks from file-system block `fsBlock` into `bytes`:
// kStatusOk, or the read's status; kStatusSectorNotFound outside the volume
// or past its AG.
std::uint8_t ReadXfsBlocks(DiskServices& disk, const XfsVolume& volume, std::uint64_t fsBlock, std::uint32_t count,
                           std::vector<std::uint8_t>& bytes);
// One sector of the volume's sector size at `sector` (an AG header).
std::uint8_t ReadXfsSector(DiskServices& disk, const XfsVolume& volume, SectorNumber sector,
                           std::vector<std::uint8_t>& bytes);
// The inode's inodeSize bytes; kStatusSectorNotFound where it names no place.
std::uint8_t ReadXfsInodeBytes(DiskServices& disk, const XfsVolume& volume, std::uint64_t inode,
                               std::vector<std::uint8_t>& bytes);

}  // namespace glim2
