// The ext2/ext3/ext4 superblock as its view shows it: every field, the
// features by name, the checksum stored and the one computed, and what is
// wrong with it in words. Reads nothing outside the bytes given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fs/crc_check.h"

namespace glim2 {

struct ExtSuperblock {
  std::uint32_t inodesCount = 0;
  std::uint64_t blocksCount = 0;  // 64-bit with the 64bit feature
  std::uint64_t reservedBlocks = 0;
  std::uint64_t freeBlocks = 0;
  std::uint32_t freeInodes = 0;
  std::uint32_t firstDataBlock = 0;
  std::uint32_t logBlockSize = 0;
  std::uint32_t blockSize = 0;  // 0 when the field is past 6
  std::uint32_t logClusterSize = 0;
  std::uint32_t blocksPerGroup = 0;
  std::uint32_t clustersPerGroup = 0;
  std::uint32_t inodesPerGroup = 0;
  std::int64_t mountTime = 0;  // seconds since 1970, with the high byte
  std::int64_t writeTime = 0;
  std::uint16_t mountCount = 0;
  std::uint16_t maxMountCount = 0;
  std::uint16_t magic = 0;
  std::uint16_t state = 0;
  std::uint16_t errors = 0;
  std::uint16_t minorRevLevel = 0;
  std::uint32_t creatorOs = 0;
  std::uint32_t revLevel = 0;
  std::uint32_t firstInode = 0;   // 11 on revision 0
  std::uint16_t inodeSize = 0;    // 128 on revision 0
  std::uint32_t featureCompat = 0;
  std::uint32_t featureIncompat = 0;
  std::uint32_t featureRoCompat = 0;
  std::array<std::uint8_t, 16> uuidBytes{};
  std::string uuid;          // 8-4-4-4-12 lower-case hex, as blkid and dumpe2fs give it
  std::string volumeName;    // as stored, up to its 0
  std::string lastMounted;
  std::uint32_t journalInode = 0;
  std::uint16_t descSize = 0;  // the size descriptors have: 32 without the 64bit feature
  std::uint32_t firstMetaBg = 0;
  std::uint32_t groupsPerFlex = 0;  // 0 when the field is 0 or past 31
  std::uint8_t checksumType = 0;
  std::uint32_t checksum = 0;
  std::uint32_t computedChecksum = 0;
  CrcCheck checksumCheck = CrcCheck::kNotChecked;  // checked with metadata_csum only
  std::uint32_t checksumSeed = 0;  // what the other metadata checksums start from
  std::uint32_t groupCount = 0;    // 0 when the counts cannot say
  std::vector<std::string> problems;  // code page 866, one line each
};

// 53h EFh at 38h, a block size field of 0 to 6 and an inodes-per-group count
// that one bitmap block can hold: enough to take the sector for a superblock.
bool LooksLikeExtSuperblock(std::span<const std::uint8_t> bytes);

// The superblock in `bytes` (1024 of them; fewer leave the checksum unchecked).
ExtSuperblock DecodeExtSuperblock(std::span<const std::uint8_t> bytes);

// The names of the bits set in a feature word (0 compat, 1 incompat, 2
// read-only compat), as mke2fs and dumpe2fs spell them; an unknown bit as
// "FEATURE_C12" in their manner.
std::vector<std::string> ExtFeatureNames(int word, std::uint32_t bits);

// The names of the flags set in `flags`, separated by blanks, in the order of
// `names`; the bits none of them names as one hex number of `digits` digits
// and "h".
using ExtFlagName = std::pair<std::uint32_t, const char*>;
std::string ExtFlagsText(std::uint32_t flags, std::span<const ExtFlagName> names, int digits);

}  // namespace glim2
