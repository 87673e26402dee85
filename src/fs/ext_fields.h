// The ext2/ext3/ext4 superblock, group descriptor, inode, extent and directory
// entry as offsets, after the format's own field names; little-endian (Field). The superblock lies
// 1024 bytes into the volume whatever its block size; block numbers count
// blocks from the start of the volume.
#pragma once
#include "base/le_fields.h"

namespace glim2::ext {

constexpr std::uint32_t kSuperblockOffset = 1024;
constexpr std::uint32_t kSuperblockSize = 1024;
constexpr std::uint16_t kMagic = 0xEF53;
// Blocks of 1024 << 0 to 1024 << 6 bytes.
constexpr std::uint32_t kMaxLogBlockSize = 6;

// Superblock
constexpr Field kInodesCount{0x00, 4};
constexpr Field kBlocksCountLo{0x04, 4};
constexpr Field kReservedBlocksCountLo{0x08, 4};
constexpr Field kFreeBlocksCountLo{0x0C, 4};
constexpr Field kFreeInodesCount{0x10, 4};
constexpr Field kFirstDataBlock{0x14, 4};
constexpr Field kLogBlockSize{0x18, 4};
constexpr Field kLogClusterSize{0x1C, 4};
constexpr Field kBlocksPerGroup{0x20, 4};
constexpr Field kClustersPerGroup{0x24, 4};
constexpr Field kInodesPerGroup{0x28, 4};
constexpr Field kMountTime{0x2C, 4};
constexpr Field kWriteTime{0x30, 4};
constexpr Field kMountCount{0x34, 2};
constexpr Field kMaxMountCount{0x36, 2};
constexpr Field kMagicField{0x38, 2};
constexpr Field kState{0x3A, 2};
constexpr Field kErrors{0x3C, 2};
constexpr Field kMinorRevLevel{0x3E, 2};
constexpr Field kLastCheck{0x40, 4};
constexpr Field kCreatorOs{0x48, 4};
constexpr Field kRevLevel{0x4C, 4};
constexpr Field kFirstInode{0x54, 4};
constexpr Field kInodeSize{0x58, 2};
constexpr Field kBlockGroupNr{0x5A, 2};
constexpr Field kFeatureCompat{0x5C, 4};
constexpr Field kFeatureIncompat{0x60, 4};
constexpr Field kFeatureRoCompat{0x64, 4};
constexpr Field kUuid{0x68, 16};
constexpr Field kVolumeName{0x78, 16};
constexpr Field kLastMounted{0x88, 64};
constexpr Field kJournalInode{0xE0, 4};
constexpr Field kDescSize{0xFE, 2};
constexpr Field kFirstMetaBg{0x104, 4};
constexpr Field kBlocksCountHi{0x150, 4};
constexpr Field kReservedBlocksCountHi{0x154, 4};
constexpr Field kFreeBlocksCountHi{0x158, 4};
constexpr Field kLogGroupsPerFlex{0x174, 1};
constexpr Field kChecksumType{0x175, 1};
constexpr Field kWriteTimeHi{0x274, 1};
constexpr Field kMountTimeHi{0x275, 1};
constexpr Field kChecksumSeed{0x270, 4};
constexpr Field kChecksum{0x3FC, 4};
static_assert(End(kChecksum) == kSuperblockSize);

// Feature bits that change how the structures read.
constexpr std::uint32_t kCompatDirIndex = 0x20;
constexpr std::uint32_t kIncompatFileType = 0x2;
constexpr std::uint32_t kIncompatMetaBg = 0x10;
constexpr std::uint32_t kIncompatExtents = 0x40;
constexpr std::uint32_t kIncompat64Bit = 0x80;
constexpr std::uint32_t kIncompatCsumSeed = 0x2000;
constexpr std::uint32_t kIncompatInlineData = 0x8000;
constexpr std::uint32_t kRoCompatSparseSuper = 0x1;
constexpr std::uint32_t kRoCompatGdtCsum = 0x10;
constexpr std::uint32_t kRoCompatHugeFile = 0x8;
constexpr std::uint32_t kRoCompatMetadataCsum = 0x400;

// A feature is one bit of one of the three words; the decoders ask Has() of
// a superblock or a volume, as e2fsprogs's ext2fs_has_feature_*, never the mask.
struct Feature {
  enum Word : std::uint8_t { kCompat, kIncompat, kRoCompat } word;
  std::uint32_t mask;
};
namespace feature {
constexpr Feature kDirIndex{Feature::kCompat, kCompatDirIndex};
constexpr Feature kFileType{Feature::kIncompat, kIncompatFileType};
constexpr Feature kMetaBg{Feature::kIncompat, kIncompatMetaBg};
constexpr Feature kExtents{Feature::kIncompat, kIncompatExtents};
constexpr Feature k64Bit{Feature::kIncompat, kIncompat64Bit};
constexpr Feature kCsumSeed{Feature::kIncompat, kIncompatCsumSeed};
constexpr Feature kInlineData{Feature::kIncompat, kIncompatInlineData};
constexpr Feature kSparseSuper{Feature::kRoCompat, kRoCompatSparseSuper};
constexpr Feature kHugeFile{Feature::kRoCompat, kRoCompatHugeFile};
constexpr Feature kGdtCsum{Feature::kRoCompat, kRoCompatGdtCsum};
constexpr Feature kMetadataCsum{Feature::kRoCompat, kRoCompatMetadataCsum};
}  // namespace feature

// Whether `words` (an ExtSuperblock or an ExtVolume: featureCompat,
// featureIncompat, featureRoCompat) has feature `f`.
template <class Words>
constexpr bool Has(const Words& words, Feature f) {
  const std::uint32_t word = f.word == Feature::kCompat     ? words.featureCompat
                             : f.word == Feature::kIncompat ? words.featureIncompat
                                                            : words.featureRoCompat;
  return (word & f.mask) != 0;
}

// Group descriptor: 32 bytes, 64 (or the superblock's size) with the 64bit feature.
constexpr std::uint16_t kMinDescSize = 32;
constexpr std::uint16_t kMinDescSize64 = 64;
constexpr std::uint16_t kMaxDescSize = 1024;
constexpr Field kBlockBitmapLo{0x00, 4};
constexpr Field kInodeBitmapLo{0x04, 4};
constexpr Field kInodeTableLo{0x08, 4};
constexpr Field kFreeBlocksLo{0x0C, 2};
constexpr Field kFreeInodesLo{0x0E, 2};
constexpr Field kUsedDirsLo{0x10, 2};
constexpr Field kGroupFlags{0x12, 2};
constexpr Field kItableUnusedLo{0x1C, 2};
constexpr Field kGroupChecksum{0x1E, 2};
static_assert(End(kGroupChecksum) == kMinDescSize);
constexpr Field kBlockBitmapHi{0x20, 4};
constexpr Field kInodeBitmapHi{0x24, 4};
constexpr Field kInodeTableHi{0x28, 4};
constexpr Field kFreeBlocksHi{0x2C, 2};
constexpr Field kFreeInodesHi{0x2E, 2};
constexpr Field kUsedDirsHi{0x30, 2};
constexpr Field kItableUnusedHi{0x32, 2};
static_assert(End(kItableUnusedHi) <= kMinDescSize64);
constexpr std::uint16_t kInodeUninit = 0x1;
constexpr std::uint16_t kBlockUninit = 0x2;
constexpr std::uint16_t kItableZeroed = 0x4;

// Inode: 128 bytes, and the superblock's inode size in all.
constexpr std::uint16_t kGoodOldInodeSize = 128;
constexpr Field kMode{0x00, 2};
constexpr Field kUidLo{0x02, 2};
constexpr Field kSizeLo{0x04, 4};
constexpr Field kAccessTime{0x08, 4};
constexpr Field kChangeTime{0x0C, 4};
constexpr Field kModifyTime{0x10, 4};
constexpr Field kDeleteTime{0x14, 4};
constexpr Field kGidLo{0x18, 2};
constexpr Field kLinksCount{0x1A, 2};
constexpr Field kBlocksLo{0x1C, 4};
constexpr Field kFlags{0x20, 4};
constexpr Field kBlock{0x28, 60};  // extent tree root, block map or inline data
constexpr Field kGeneration{0x64, 4};
constexpr Field kFileAclLo{0x68, 4};
constexpr Field kSizeHi{0x6C, 4};
constexpr Field kBlocksHi{0x74, 2};
constexpr Field kFileAclHi{0x76, 2};
constexpr Field kUidHi{0x78, 2};
constexpr Field kGidHi{0x7A, 2};
constexpr Field kChecksumLo{0x7C, 2};
// l_i_reserved (2 bytes) ends the good old inode.
static_assert(End(kChecksumLo) + 2 == kGoodOldInodeSize);
constexpr Field kExtraIsize{0x80, 2};
constexpr Field kChecksumHi{0x82, 2};
constexpr Field kChangeTimeExtra{0x84, 4};
constexpr Field kModifyTimeExtra{0x88, 4};
constexpr Field kAccessTimeExtra{0x8C, 4};
constexpr Field kCreateTime{0x90, 4};
constexpr Field kCreateTimeExtra{0x94, 4};
constexpr std::uint32_t kFlagIndex = 0x1000;
constexpr std::uint32_t kFlagHugeFile = 0x40000;
constexpr std::uint32_t kFlagExtents = 0x80000;
constexpr std::uint32_t kFlagInlineData = 0x10000000;
// i_block as a block map: 12 direct blocks, then single, double and triple indirect.
constexpr int kDirectBlocks = 12;
constexpr int kBlockMapSlots = 15;

// Extent tree node: a 12-byte header, then 12-byte entries; a node filling a
// block ends in a 4-byte checksum right after its eh_max entries.
constexpr std::uint16_t kExtentMagic = 0xF30A;
constexpr std::uint16_t kExtentHeaderSize = 12;
constexpr std::uint16_t kExtentEntrySize = 12;
constexpr std::uint16_t kMaxExtentDepth = 5;
constexpr Field kEhMagic{0x00, 2};
constexpr Field kEhEntries{0x02, 2};
constexpr Field kEhMax{0x04, 2};
constexpr Field kEhDepth{0x06, 2};
constexpr Field kEhGeneration{0x08, 4};
static_assert(End(kEhGeneration) == kExtentHeaderSize);
constexpr Field kEeBlock{0x00, 4};  // leaf: first logical block
constexpr Field kEeLen{0x04, 2};    // above 32768: unwritten, length - 32768
constexpr Field kEeStartHi{0x06, 2};
constexpr Field kEeStartLo{0x08, 4};
static_assert(End(kEeStartLo) == kExtentEntrySize);
constexpr Field kEiBlock{0x00, 4};  // index: first logical block it covers
constexpr Field kEiLeafLo{0x04, 4};
constexpr Field kEiLeafHi{0x08, 2};
constexpr std::uint16_t kMaxInitExtentLength = 32768;

// Directory entry: 8 bytes and the name, in records of 4-byte multiples.
constexpr std::uint16_t kDirEntryHeader = 8;
constexpr Field kDeInode{0x00, 4};
constexpr Field kDeRecLen{0x04, 2};
constexpr Field kDeNameLen{0x06, 1};
constexpr Field kDeNameLen16{0x06, 2};  // without the filetype feature
constexpr Field kDeFileType{0x07, 1};
static_assert(End(kDeFileType) == kDirEntryHeader);
// The checksum tail: a 12-byte entry of inode 0 and file type DEh at the block's end.
constexpr std::uint16_t kDirTailSize = 12;
constexpr std::uint8_t kDirTailType = 0xDE;
constexpr Field kDirTailChecksum{0x08, 4};
static_assert(End(kDirTailChecksum) == kDirTailSize);
// The htree root follows "." (12 bytes) and "..": 8 bytes of dx_root_info,
// then limit, count and block, then (hash, block) pairs.
constexpr Field kDxHashVersion{0x1C, 1};
constexpr Field kDxInfoLength{0x1D, 1};
constexpr Field kDxIndirectLevels{0x1E, 1};
constexpr Field kDxLimit{0x00, 2};
constexpr Field kDxCount{0x02, 2};
constexpr Field kDxBlock{0x04, 4};
constexpr std::uint16_t kDxRootEntries = 0x20;
constexpr std::uint16_t kDxNodeEntries = 0x08;

}  // namespace glim2::ext
