// The block group descriptors of an ext volume: each group's bitmaps, inode
// table, free counts, flags and the verdict on its checksum (CRC-32C with
// metadata_csum, CRC-16 with uninit_bg). Bounded by the descriptor table.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fs/crc_check.h"
#include "fs/ext_volume.h"

namespace glim2 {

struct ExtGroupDescriptor {
  std::uint32_t group = 0;
  std::uint64_t blockBitmap = 0;
  std::uint64_t inodeBitmap = 0;
  std::uint64_t inodeTable = 0;
  std::uint32_t freeBlocks = 0;
  std::uint32_t freeInodes = 0;
  std::uint32_t usedDirs = 0;
  std::uint32_t itableUnused = 0;
  std::uint16_t flags = 0;
  std::uint16_t checksum = 0;
  std::uint16_t computedChecksum = 0;
  CrcCheck checksumCheck = CrcCheck::kNotChecked;  // kNotChecked: the volume keeps none
};

// The descriptor of `group` in `bytes` (the volume's descriptor size of them).
ExtGroupDescriptor DecodeExtGroupDescriptor(std::span<const std::uint8_t> bytes, const ExtVolume& volume,
                                            std::uint32_t group);

// The flag names set ("INODE_UNINIT BLOCK_UNINIT ITABLE_ZEROED"), others as hex.
std::string ExtGroupFlagsText(std::uint16_t flags);

struct ExtGroupTable {
  std::vector<ExtGroupDescriptor> groups;  // from group 0, as far as read
  std::vector<std::string> problems;       // code page 866
};

// At most this many descriptors are read at once (64 MiB of them at 64 bytes).
constexpr std::uint32_t kMaxExtGroups = 1u << 20;

// Descriptors from `firstGroup`, at most `count` of them, from the table that
// follows the superblock's block; meta_bg volumes keep theirs elsewhere past
// s_first_meta_bg, and those are not read.
ExtGroupTable ReadExtGroupTable(DiskServices& disk, const ExtVolume& volume, std::uint32_t firstGroup,
                                std::uint32_t count);

// The descriptor of one group, or a table with its problem and no group.
ExtGroupTable ReadExtGroup(DiskServices& disk, const ExtVolume& volume, std::uint32_t group);

}  // namespace glim2
