// The blocks of an ext file: an extent tree node (the root in i_block or a
// node filling a block), an indirect block of the older block map, and the
// whole file's map as (logical block, physical block, length, unwritten)
// runs, walked through the disk services with every loop, depth and count
// bounded. Block numbers are the volume's, counted from its first block.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/ext_checksum.h"
#include "fs/ext_inode.h"

namespace glim2 {

struct ExtExtentEntry {
  std::uint32_t logical = 0;   // first logical block of the file it covers
  std::uint64_t physical = 0;  // a leaf's first block, or an index's child node
  std::uint16_t length = 0;    // leaves only, unwritten ones without their mark
  bool unwritten = false;
};

struct ExtExtentNode {
  std::uint16_t magic = 0;
  std::uint16_t entries = 0;
  std::uint16_t max = 0;
  std::uint16_t depth = 0;  // 0: a leaf, whose entries are extents
  std::uint32_t generation = 0;
  std::vector<ExtExtentEntry> items;  // those that fit in the bytes, at most `entries`
  std::uint32_t checksum = 0;         // a node in a block: its tail
  std::uint32_t computedChecksum = 0;
  CrcCheck checksumCheck = CrcCheck::kNotChecked;
  std::vector<std::string> problems;  // code page 866
  bool Sound() const { return problems.empty(); }
};

// The node in `bytes` (i_block's 60, or a block). `checksumSeed`, where the
// volume keeps metadata checksums and the node fills a block, checks its tail.
ExtExtentNode DecodeExtExtentNode(std::span<const std::uint8_t> bytes, bool inBlock = false,
                                  const std::uint32_t* checksumSeed = nullptr);

// The block numbers an indirect block holds, 0 for a hole, in order.
std::vector<std::uint32_t> DecodeExtIndirectBlock(std::span<const std::uint8_t> bytes);

// One run of a file's blocks: logical blocks logical .. logical + length - 1
// lie in physical .. physical + length - 1. Holes are what no run covers.
struct ExtFileExtent {
  std::uint64_t logical = 0;
  std::uint64_t physical = 0;
  std::uint64_t length = 0;
  bool unwritten = false;  // allocated, reads as zeros
};

struct ExtFileMap {
  std::vector<ExtFileExtent> extents;  // in the order of the tree or map, adjacent block-map runs merged
  std::vector<std::string> problems;   // code page 866: what was left out and why
};

// At most this many nodes or indirect blocks are read for one file, and this many runs kept.
constexpr std::uint32_t kMaxExtMapNodes = 1u << 16;
constexpr std::uint32_t kMaxExtFileExtents = 1u << 20;

// The runs of the inode's blocks (extent tree or block map); inline data,
// fast links and devices have none.
ExtFileMap ReadExtFileMap(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode);

}  // namespace glim2
