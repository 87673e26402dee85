// The blocks of an XFS file's data fork: a block map B+tree block ("BMA3"
// on v5, "BMAP" on v4: a node's keys and pointers, or a leaf's extent
// records), and the whole fork's map as extent records, walked through the
// disk services with the depth, the blocks read and the records kept
// bounded and no block read twice.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/xfs_inode.h"

namespace glim2 {

struct XfsBmapBlock {
  std::uint32_t magic = 0;
  std::uint16_t level = 0;  // 0: a leaf, whose records are extents
  std::uint16_t numRecs = 0;
  std::uint16_t maxRecs = 0;
  std::uint64_t leftSibling = 0, rightSibling = 0;  // file-system blocks, all ones for none
  std::uint64_t blockNumber = 0;                    // v5: its own place in 512-byte units
  std::uint64_t lsn = 0;
  std::array<std::uint8_t, 16> uuid{};
  std::uint64_t owner = 0;  // v5: the inode
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::vector<XfsExtent> extents;       // a leaf's records
  std::vector<std::uint64_t> keys;      // a node's first file blocks
  std::vector<std::uint64_t> pointers;  // ... and its children
  std::vector<XfsProblem> problems;
};

// The block map block in `bytes` (one block), which should lie at
// file-system block `fsBlock` and belong to inode `owner`.
XfsBmapBlock DecodeXfsBmapBlock(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint64_t fsBlock,
                                std::uint64_t owner);

struct XfsFileMap {
  std::vector<XfsExtent> extents;    // sound ones, in the fork's order
  std::vector<XfsProblem> problems;  // what was left out and why
};

// At most this many B+tree blocks are read for one file, and this many records kept.
constexpr std::uint32_t kMaxXfsMapBlocks = 1u << 16;
constexpr std::uint32_t kMaxXfsFileExtents = 1u << 20;

// The data fork's extents (in the inode or under its B+tree); local and device forks have none.
XfsFileMap ReadXfsFileMap(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode);

}  // namespace glim2
