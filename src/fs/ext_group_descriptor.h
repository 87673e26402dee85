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

// Whether `group` keeps the superblock or a copy of it: every group, or with
// sparse_super groups 0 and 1 and the powers of 3, 5 and 7.
bool ExtGroupHasSuperblock(const ExtVolume& volume, std::uint32_t group);

// The blocks of the descriptor table that follows the superblock copy of
// `group` (one that keeps a copy): all the descriptors, or with meta_bg the
// first s_first_meta_bg blocks of them, in the groups before the first meta
// group only.
std::uint64_t ExtTableDescriptorBlocks(const ExtVolume& volume, std::uint32_t group);

// A meta group's descriptor block as it is kept: the one read (in the meta
// group's first group), and its copies in the second and the last group.
struct ExtMetaDescriptorCopy {
  std::uint32_t group = 0;  // the group that holds it
  std::uint64_t block = 0;
  bool backup = false;
};
// Every meta group's copies, from s_first_meta_bg; none without meta_bg.
std::vector<ExtMetaDescriptorCopy> ExtMetaDescriptorCopies(const ExtVolume& volume);

// Descriptors from `firstGroup`, at most `count` of them: from the table
// after the superblock, or with meta_bg past s_first_meta_bg from the first
// block (after any superblock copy) of the first group of their meta group,
// a meta group being the groups one block of descriptors describes.
ExtGroupTable ReadExtGroupTable(DiskServices& disk, const ExtVolume& volume, std::uint32_t firstGroup,
                                std::uint32_t count);

// The descriptor of one group, or a table with its problem and no group.
ExtGroupTable ReadExtGroup(DiskServices& disk, const ExtVolume& volume, std::uint32_t group);

}  // namespace glim2
