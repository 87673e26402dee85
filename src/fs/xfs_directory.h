// XFS directories: the short form in the inode (count, parent, entries),
// and the blocks of the larger forms: a single block ("XDB3"/"XD2B": entries,
// then the hash leaf and its tail), data blocks ("XDD3"/"XD2D"), the leaf
// and node forms' hash leaves (3DF1h/D2F1h, 3DFFh/D2FFh), their index nodes
// (3EBEh/FEBEh) and free-space blocks ("XDF3"/"XD2F"); and all of a
// folder's entries with their inode numbers, read through the disk services
// with every count bounded. Reads nothing outside the bytes given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/xfs_bmap.h"

namespace glim2 {

struct XfsDirEntry {
  std::uint64_t inode = 0;
  std::string name;  // the bytes as stored, the console's control codes as "."
  std::uint8_t nameLength = 0;
  std::uint8_t fileType = 0;  // with ftype: 1 file, 2 folder, 3 char, 4 block, 5 FIFO, 6 socket, 7 link
  std::uint32_t offset = 0;   // short form: the offset it stands for; a block: where it lies in it
};

struct XfsShortformDir {
  std::uint8_t count = 0;
  std::uint8_t i8Count = 0;  // entries with 8-byte inode numbers: all of them when not 0
  std::uint64_t parent = 0;
  std::vector<XfsDirEntry> entries;
  std::vector<XfsProblem> problems;
};

// The short-form folder in a local data fork's bytes.
XfsShortformDir DecodeXfsShortformDir(std::span<const std::uint8_t> bytes, const XfsVolume& volume);

enum class XfsDirBlockKind : std::uint8_t { kUnknown, kBlock, kData, kLeaf1, kLeafN, kNode, kFree };

struct XfsDirHash {
  std::uint32_t hash = 0;
  std::uint32_t address = 0;  // a leaf's: the entry's place in 8-byte units; a node's: the block under it
};

struct XfsDirBlock {
  XfsDirBlockKind kind = XfsDirBlockKind::kUnknown;
  std::uint32_t magic = 0;  // 32 bits for data, block and free blocks, 16 for leaves and nodes
  std::uint64_t blockNumber = 0, lsn = 0, owner = 0;  // v5
  std::array<std::uint8_t, 16> uuid{};
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::array<std::uint16_t, 6> bestFree{};  // data and block: three (offset, length) pairs
  std::uint32_t forward = 0, back = 0;      // leaves and nodes: their siblings
  std::uint16_t count = 0, stale = 0;       // leaves: hash entries and those unused; node: entries
  std::uint16_t level = 0;                  // node
  std::vector<XfsDirEntry> entries;         // data and block
  std::vector<XfsDirHash> hashes;           // block, leaves and nodes
  std::vector<XfsProblem> problems;
};

// The directory block in `bytes` (the volume's directory block size), whose
// first file-system block is `fsBlock`, of folder `owner`.
XfsDirBlock DecodeXfsDirBlock(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint64_t fsBlock,
                              std::uint64_t owner);

struct XfsDirectory {
  std::uint64_t parent = 0;          // the short form's; the others keep it as the ".." entry
  std::vector<XfsDirEntry> entries;  // in the order of the blocks
  std::vector<XfsProblem> problems;
};

// At most this many directory blocks are read for one folder, and this many entries kept.
constexpr std::uint32_t kMaxXfsDirBlocks = 1u << 16;
constexpr std::uint32_t kMaxXfsDirEntries = 1u << 20;

// The folder's entries, from its short form or its data blocks.
XfsDirectory ReadXfsDirectory(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode);

}  // namespace glim2
