// One block of an ext directory: its entries in use, then those still
// readable in the slack of a record (left there by deletion), the checksum
// tail, and the index of an htree directory (root or inner node) where the
// block is one. Reads nothing outside the block; a malformed record ends the
// reading with the reason.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/crc_check.h"
#include "fs/ext_checksum.h"
#include "fs/ext_volume.h"

namespace glim2 {

struct ExtDirEntry {
  std::uint32_t offset = 0;  // into the block
  std::uint32_t inode = 0;
  std::uint32_t recordLength = 0;
  std::uint16_t nameLength = 0;
  std::uint8_t fileType = 0;  // 0 unknown, 1 file, 2 directory, 3 char, 4 block, 5 FIFO, 6 socket, 7 link
  std::string name;           // the bytes as stored (UTF-8 as the system writes them)
  bool deleted = false;       // found in a record's slack, or a record of inode 0
};

enum class ExtDirBlockKind : std::uint8_t { kEntries, kHtreeRoot, kHtreeNode };

struct ExtDxEntry {
  std::uint32_t hash = 0;   // the first entry's is 0: it takes every hash below the next
  std::uint32_t block = 0;  // logical block of the directory
};

struct ExtDirBlock {
  ExtDirBlockKind kind = ExtDirBlockKind::kEntries;
  std::vector<ExtDirEntry> entries;  // in use first, then the deleted ones, each in block order
  bool hasTail = false;
  std::uint32_t tailChecksum = 0;
  std::uint32_t computedChecksum = 0;
  CrcCheck checksumCheck = CrcCheck::kNotChecked;
  // The index of an htree block.
  std::uint8_t hashVersion = 0;
  std::uint8_t indirectLevels = 0;
  std::uint16_t limit = 0;
  std::uint16_t count = 0;
  std::vector<ExtDxEntry> index;
  std::vector<std::string> problems;  // code page 866
};

// The block in `bytes` (one whole block) of a volume whose features say how
// names are counted. `checksumSeed` (the directory inode's seed) checks the tail.
ExtDirBlock DecodeExtDirectoryBlock(std::span<const std::uint8_t> bytes, const ExtVolume& volume,
                                    const std::uint32_t* checksumSeed = nullptr);

}  // namespace glim2
