// The blocks of an allocation group's B+trees, whose roots the AGF and AGI
// give: the free space by block number ("AB3B"/"ABTB") and by size
// ("AB3C"/"ABTC"), the inodes ("IAB3"/"IABT") and the free inodes
// ("FIB3"/"FIBT"). A leaf's records, or a node's keys and pointers (blocks of
// the same AG); the v5 header checked. Reads nothing outside the bytes given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/disk_services.h"
#include "fs/xfs_volume.h"

namespace glim2 {

enum class XfsAgTree : std::uint8_t { kByBlock, kBySize, kInodes, kFreeInodes };

// A free run of an AG's blocks.
struct XfsFreeExtent {
  std::uint32_t startBlock = 0;
  std::uint32_t blockCount = 0;
};

// 64 inodes from startIno (an AG inode number): which are free, and with
// sparse inodes which 4-inode groups are holes.
struct XfsInodeChunk {
  std::uint32_t startIno = 0;
  std::uint16_t holeMask = 0;  // sparse inodes only
  std::uint8_t count = 64;     // sparse inodes only: the inodes allocated
  std::uint32_t freeCount = 0;
  std::uint64_t freeMask = 0;  // bit n: inode startIno + n is free
};

struct XfsAgBtreeBlock {
  std::uint32_t magic = 0;
  std::uint16_t level = 0;  // 0: a leaf
  std::uint16_t numRecs = 0;
  std::uint16_t maxRecs = 0;
  std::uint32_t leftSibling = 0, rightSibling = 0;  // AG blocks, FFFFFFFFh for none
  std::uint64_t blockNumber = 0;                    // v5: its own place in 512-byte units
  std::uint64_t lsn = 0;
  std::array<std::uint8_t, 16> uuid{};
  std::uint32_t owner = 0;  // v5: the AG
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::vector<XfsFreeExtent> freeExtents;  // a free-space leaf's records
  std::vector<XfsInodeChunk> chunks;       // an inode leaf's records
  // A node's keys (the first record's start block, or size and start block
  // by size; the first inode for the inode trees) and its children.
  std::vector<std::array<std::uint32_t, 2>> keys;
  std::vector<std::uint32_t> pointers;
  std::vector<XfsProblem> problems;
};

// The block `bytes` (one block) of tree `tree`, which should lie at AG
// `ag`'s block `agBlock`.
XfsAgBtreeBlock DecodeXfsAgBtreeBlock(std::span<const std::uint8_t> bytes, const XfsVolume& volume, XfsAgTree tree,
                                      std::uint32_t ag, std::uint32_t agBlock);

// All the records of one of AG `ag`'s trees, from its root down (`levels`
// as the AGF or AGI gives them), in the tree's order: what the owner
// question and a count of the free space walk. Bounded as a file's map is:
// each level one less than its parent's, no block read twice, at most
// kMaxXfsAgTreeBlocks blocks.
struct XfsAgTreeRecords {
  std::vector<XfsFreeExtent> freeExtents;
  std::vector<XfsInodeChunk> chunks;
  std::vector<XfsProblem> problems;
};
constexpr std::uint32_t kMaxXfsAgTreeBlocks = 1u << 16;
XfsAgTreeRecords ReadXfsAgTree(DiskServices& disk, const XfsVolume& volume, XfsAgTree tree, std::uint32_t ag,
                               std::uint32_t root, std::uint32_t levels);

}  // namespace glim2
