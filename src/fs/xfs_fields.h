// The XFS superblock, allocation group headers (AGF, AGI, AGFL), B+tree
// block headers, inode core, extent records and directory blocks as
// big-endian offsets, after the format's own field names. The checksums of
// v5 (CRC-32C) alone are kept little-endian, and are read as such.
#pragma once
#include "base/be_fields.h"

namespace glim2::xfs {

constexpr std::uint32_t kSuperblockMagic = 0x58465342;  // "XFSB"
constexpr std::uint32_t kAgfMagic = 0x58414746;         // "XAGF"
constexpr std::uint32_t kAgiMagic = 0x58414749;         // "XAGI"
constexpr std::uint32_t kAgflMagic = 0x5841464C;        // "XAFL"
constexpr std::uint16_t kInodeMagic = 0x494E;           // "IN"
constexpr std::uint32_t kBmapMagic = 0x424D4150;        // "BMAP", v4
constexpr std::uint32_t kBmap3Magic = 0x424D4133;       // "BMA3", v5
constexpr std::uint32_t kNullAgBlock = 0xFFFFFFFF;
constexpr std::uint32_t kNullAgInode = 0xFFFFFFFF;
constexpr std::uint64_t kNullFsBlock = ~std::uint64_t{0};

// Superblock: the first sector of every allocation group, AG 0's the primary.
constexpr BeField kSbMagic{0x00, 4};
constexpr BeField kSbBlockSize{0x04, 4};
constexpr BeField kSbDataBlocks{0x08, 8};
constexpr BeField kSbRtBlocks{0x10, 8};
constexpr BeField kSbRtExtents{0x18, 8};
constexpr BeField kSbUuid{0x20, 16};
constexpr BeField kSbLogStart{0x30, 8};
constexpr BeField kSbRootIno{0x38, 8};
constexpr BeField kSbRbmIno{0x40, 8};
constexpr BeField kSbRsumIno{0x48, 8};
constexpr BeField kSbRtExtSize{0x50, 4};
constexpr BeField kSbAgBlocks{0x54, 4};
constexpr BeField kSbAgCount{0x58, 4};
constexpr BeField kSbRbmBlocks{0x5C, 4};
constexpr BeField kSbLogBlocks{0x60, 4};
constexpr BeField kSbVersionNum{0x64, 2};
constexpr BeField kSbSectSize{0x66, 2};
constexpr BeField kSbInodeSize{0x68, 2};
constexpr BeField kSbInoPBlock{0x6A, 2};
constexpr BeField kSbFname{0x6C, 12};
constexpr BeField kSbBlockLog{0x78, 1};
constexpr BeField kSbSectLog{0x79, 1};
constexpr BeField kSbInodeLog{0x7A, 1};
constexpr BeField kSbInoPBlog{0x7B, 1};
constexpr BeField kSbAgBlkLog{0x7C, 1};
constexpr BeField kSbRextsLog{0x7D, 1};
constexpr BeField kSbInProgress{0x7E, 1};
constexpr BeField kSbImaxPct{0x7F, 1};
constexpr BeField kSbIcount{0x80, 8};
constexpr BeField kSbIfree{0x88, 8};
constexpr BeField kSbFdBlocks{0x90, 8};
constexpr BeField kSbFrExtents{0x98, 8};
constexpr BeField kSbUquotIno{0xA0, 8};
constexpr BeField kSbGquotIno{0xA8, 8};
constexpr BeField kSbQflags{0xB0, 2};
constexpr BeField kSbFlags{0xB2, 1};
constexpr BeField kSbSharedVn{0xB3, 1};
constexpr BeField kSbInoAlignmt{0xB4, 4};
constexpr BeField kSbUnit{0xB8, 4};
constexpr BeField kSbWidth{0xBC, 4};
constexpr BeField kSbDirBlkLog{0xC0, 1};
constexpr BeField kSbLogSectLog{0xC1, 1};
constexpr BeField kSbLogSectSize{0xC2, 2};
constexpr BeField kSbLogSunit{0xC4, 4};
constexpr BeField kSbFeatures2{0xC8, 4};
constexpr BeField kSbBadFeatures2{0xCC, 4};
constexpr BeField kSbFeaturesCompat{0xD0, 4};  // v5 from here on
constexpr BeField kSbFeaturesRoCompat{0xD4, 4};
constexpr BeField kSbFeaturesIncompat{0xD8, 4};
constexpr BeField kSbFeaturesLogIncompat{0xDC, 4};
constexpr std::uint16_t kSbCrcOffset = 0xE0;  // little-endian
constexpr BeField kSbSpinoAlign{0xE4, 4};
constexpr BeField kSbPquotIno{0xE8, 8};
constexpr BeField kSbLsn{0xF0, 8};
constexpr BeField kSbMetaUuid{0xF8, 16};

// sb_versionnum: the version in the low four bits, feature bits above.
constexpr std::uint16_t kVersionNumberMask = 0x000F;
constexpr std::uint16_t kVersionMoreBits = 0x8000;
constexpr std::uint32_t kFeatures2Ftype = 0x200;
constexpr std::uint32_t kIncompatFtype = 0x1;
constexpr std::uint32_t kIncompatSparseInodes = 0x2;
constexpr std::uint32_t kIncompatMetaUuid = 0x4;
constexpr std::uint32_t kIncompatBigtime = 0x8;
constexpr std::uint32_t kIncompatNrext64 = 0x20;
constexpr std::uint32_t kRoCompatFinobt = 0x1;

// The sizes the superblock may give (log2): blocks of 512 bytes to 64 KiB,
// sectors to 32 KiB, inodes of 256 (v4 also 256 at least) to 2048 bytes.
constexpr std::uint8_t kMinBlockLog = 9, kMaxBlockLog = 16;
constexpr std::uint8_t kMinSectLog = 9, kMaxSectLog = 15;
constexpr std::uint8_t kMinInodeLog = 8, kMaxInodeLog = 11;
constexpr std::uint8_t kMaxDirBlockLog = 16;  // directory blocks of at most 64 KiB

// AGF: the second sector of an allocation group.
constexpr BeField kAgfMagicNum{0x00, 4};
constexpr BeField kAgfVersionNum{0x04, 4};
constexpr BeField kAgfSeqNo{0x08, 4};
constexpr BeField kAgfLength{0x0C, 4};
constexpr BeField kAgfBnoRoot{0x10, 4};
constexpr BeField kAgfCntRoot{0x14, 4};
constexpr BeField kAgfRmapRoot{0x18, 4};
constexpr BeField kAgfBnoLevel{0x1C, 4};
constexpr BeField kAgfCntLevel{0x20, 4};
constexpr BeField kAgfRmapLevel{0x24, 4};
constexpr BeField kAgfFlFirst{0x28, 4};
constexpr BeField kAgfFlLast{0x2C, 4};
constexpr BeField kAgfFlCount{0x30, 4};
constexpr BeField kAgfFreeBlks{0x34, 4};
constexpr BeField kAgfLongest{0x38, 4};
constexpr BeField kAgfBtreeBlks{0x3C, 4};
constexpr BeField kAgfUuid{0x40, 16};
constexpr BeField kAgfRmapBlocks{0x50, 4};
constexpr BeField kAgfRefcountBlocks{0x54, 4};
constexpr BeField kAgfRefcountRoot{0x58, 4};
constexpr BeField kAgfRefcountLevel{0x5C, 4};
constexpr BeField kAgfLsn{0xD0, 8};
constexpr std::uint16_t kAgfCrcOffset = 0xD8;

// AGI: the third sector.
constexpr BeField kAgiMagicNum{0x00, 4};
constexpr BeField kAgiVersionNum{0x04, 4};
constexpr BeField kAgiSeqNo{0x08, 4};
constexpr BeField kAgiLength{0x0C, 4};
constexpr BeField kAgiCount{0x10, 4};
constexpr BeField kAgiRoot{0x14, 4};
constexpr BeField kAgiLevel{0x18, 4};
constexpr BeField kAgiFreeCount{0x1C, 4};
constexpr BeField kAgiNewIno{0x20, 4};
constexpr BeField kAgiDirIno{0x24, 4};
constexpr std::uint16_t kAgiUnlinked = 0x28;  // 64 buckets of 4 bytes
constexpr std::uint16_t kAgiUnlinkedBuckets = 64;
constexpr BeField kAgiUuid{0x128, 16};
constexpr std::uint16_t kAgiCrcOffset = 0x138;
constexpr BeField kAgiLsn{0x140, 8};
constexpr BeField kAgiFreeRoot{0x148, 4};
constexpr BeField kAgiFreeLevel{0x14C, 4};
constexpr BeField kAgiIblocks{0x150, 4};
constexpr BeField kAgiFblocks{0x154, 4};

// AGFL: the fourth sector; v5 puts a header before the block numbers.
constexpr BeField kAgflMagicNum{0x00, 4};
constexpr BeField kAgflSeqNo{0x04, 4};
constexpr BeField kAgflUuid{0x08, 16};
constexpr BeField kAgflLsn{0x18, 8};
constexpr std::uint16_t kAgflCrcOffset = 0x20;
constexpr std::uint16_t kAgflHeaderV5 = 0x24;

// B+tree blocks. Short form (the AG's trees): magic, level, numrecs, 32-bit
// siblings; long form (a file's block map): 64-bit siblings. v5 adds the
// block's own number, LSN, UUID, owner and CRC.
constexpr BeField kBbMagic{0x00, 4};
constexpr BeField kBbLevel{0x04, 2};
constexpr BeField kBbNumRecs{0x06, 2};
constexpr BeField kBbShortLeftSib{0x08, 4};
constexpr BeField kBbShortRightSib{0x0C, 4};
constexpr BeField kBbShortBlkNo{0x10, 8};
constexpr BeField kBbShortOwner{0x30, 4};
constexpr std::uint16_t kBbShortCrcOffset = 0x34;
constexpr std::uint16_t kBbShortHeader = 16, kBbShortHeaderV5 = 56;
constexpr BeField kBbLongLeftSib{0x08, 8};
constexpr BeField kBbLongRightSib{0x10, 8};
constexpr BeField kBbLongBlkNo{0x18, 8};
constexpr BeField kBbLongLsn{0x20, 8};
constexpr BeField kBbLongUuid{0x28, 16};
constexpr BeField kBbLongOwner{0x38, 8};
constexpr std::uint16_t kBbLongCrcOffset = 0x40;
constexpr std::uint16_t kBbLongHeader = 24, kBbLongHeaderV5 = 72;
// The block map's root in the inode: level and numrecs, then keys (8 bytes,
// the file offset) and pointers (8 bytes, a file-system block) each as many
// as the fork could hold.
constexpr BeField kBmdrLevel{0x00, 2};
constexpr BeField kBmdrNumRecs{0x02, 2};
constexpr std::uint16_t kBmdrHeader = 4;
constexpr std::uint16_t kBmapKeySize = 8, kBmapPtrSize = 8;
constexpr std::uint16_t kMaxBmapLevels = 9;                              // what the format allows a file's map
constexpr std::uint32_t kAllocBtreeMagics[] = {0x41425442, 0x41423342,   // "ABTB" "AB3B": by block number
                                               0x41425443, 0x41423343};  // "ABTC" "AB3C": by size
constexpr std::uint32_t kInodeBtreeMagics[] = {0x49414254, 0x49414233,   // "IABT" "IAB3": inodes
                                               0x46494254, 0x46494233};  // "FIBT" "FIB3": free inodes

// Extent record: 128 bits, two big-endian 64-bit words: unwritten flag (1),
// file offset (54), start block (52), block count (21).
constexpr std::uint16_t kExtentRecordSize = 16;

// Inode core: 96 bytes and the unlinked pointer (v1, v2), 176 (v3).
constexpr BeField kDiMagic{0x00, 2};
constexpr BeField kDiMode{0x02, 2};
constexpr BeField kDiVersion{0x04, 1};
constexpr BeField kDiFormat{0x05, 1};
constexpr BeField kDiOnlink{0x06, 2};
constexpr BeField kDiUid{0x08, 4};
constexpr BeField kDiGid{0x0C, 4};
constexpr BeField kDiNlink{0x10, 4};
constexpr BeField kDiProjIdLo{0x14, 2};
constexpr BeField kDiProjIdHi{0x16, 2};
constexpr BeField kDiBigNextents{0x18, 8};  // with nrext64 the data fork's extent count
constexpr BeField kDiFlushIter{0x1E, 2};    // v2
constexpr std::uint16_t kDiAtime = 0x20, kDiMtime = 0x28, kDiCtime = 0x30, kDiCrtime = 0x90;
constexpr BeField kDiSize{0x38, 8};
constexpr BeField kDiNblocks{0x40, 8};
constexpr BeField kDiExtSize{0x48, 4};
constexpr BeField kDiNextents{0x4C, 4};
constexpr BeField kDiAnextents{0x50, 2};
constexpr BeField kDiBigAnextents{0x4C, 4};  // with nrext64 the attribute fork's
constexpr BeField kDiForkOff{0x52, 1};
constexpr BeField kDiAformat{0x53, 1};
constexpr BeField kDiDmevmask{0x54, 4};
constexpr BeField kDiDmstate{0x58, 2};
constexpr BeField kDiFlags{0x5A, 2};
constexpr BeField kDiGen{0x5C, 4};
constexpr BeField kDiNextUnlinked{0x60, 4};
constexpr std::uint16_t kDiCrcOffset = 0x64;  // v3 from here on
constexpr BeField kDiChangeCount{0x68, 8};
constexpr BeField kDiLsn{0x70, 8};
constexpr BeField kDiFlags2{0x78, 8};
constexpr BeField kDiCowExtSize{0x80, 4};
constexpr BeField kDiIno{0x98, 8};
constexpr BeField kDiUuid{0xA0, 16};
constexpr std::uint16_t kDinodeCoreV2 = 100, kDinodeCoreV3 = 176;
constexpr std::uint16_t kDiFlagRealtime = 0x1;
constexpr std::uint64_t kFlags2Bigtime = 0x8;
constexpr std::uint64_t kFlags2Nrext64 = 0x10;
// Big times: nanoseconds since 1901-12-13 20:45:52, the least 32-bit time.
constexpr std::int64_t kBigtimeEpochOffset = std::int64_t{1} << 31;

// Directories (version 2 and 3). The short form in the inode: count, the
// count of 8-byte inode numbers, the parent; entries of name length, offset,
// name, file type (with ftype), inode number.
constexpr BeField kSfCount{0x00, 1};
constexpr BeField kSfI8Count{0x01, 1};
constexpr std::uint16_t kSfParent = 0x02;
// Directory blocks: magics of the v4 and v5 forms.
constexpr std::uint32_t kDir2BlockMagic = 0x58443242;                        // "XD2B": one block, entries and leaf
constexpr std::uint32_t kDir3BlockMagic = 0x58444233;                        // "XDB3"
constexpr std::uint32_t kDir2DataMagic = 0x58443244;                         // "XD2D": entries of a larger directory
constexpr std::uint32_t kDir3DataMagic = 0x58444433;                         // "XDD3"
constexpr std::uint32_t kDir2FreeMagic = 0x58443246;                         // "XD2F": its free-space index
constexpr std::uint32_t kDir3FreeMagic = 0x58444633;                         // "XDF3"
constexpr std::uint16_t kDir2Leaf1Magic = 0xD2F1, kDir3Leaf1Magic = 0x3DF1;  // the leaf of the leaf form
constexpr std::uint16_t kDir2LeafNMagic = 0xD2FF, kDir3LeafNMagic = 0x3DFF;  // the leaves of the node form
constexpr std::uint16_t kDaNodeMagic = 0xFEBE, kDa3NodeMagic = 0x3EBE;       // the node form's index
constexpr std::uint16_t kDirDataHeader = 16, kDir3DataHeader = 64;
constexpr std::uint16_t kDir3DataCrcOffset = 4;
constexpr std::uint16_t kDirBlockTail = 8;  // count and stale of the leaf a single block ends with
constexpr std::uint16_t kDirFreeTag = 0xFFFF;
// The directory's logical space: data blocks from 0, the leaves from 32 GiB, the free index from 64 GiB.
constexpr std::uint64_t kDirLeafOffset = std::uint64_t{1} << 35;
constexpr std::uint64_t kDirFreeOffset = std::uint64_t{1} << 36;
// da_blkinfo: forw, back, magic (16 bits), pad; v5 adds CRC, block number, LSN, UUID, owner.
constexpr BeField kDaForw{0x00, 4};
constexpr BeField kDaBack{0x04, 4};
constexpr BeField kDaMagic{0x08, 2};
constexpr std::uint16_t kDa3CrcOffset = 0x0C;
constexpr BeField kDa3BlkNo{0x10, 8};
constexpr BeField kDa3Owner{0x30, 8};
constexpr std::uint16_t kDaBlkInfo = 12, kDa3BlkInfo = 56;
// The leaf header after it: count, stale (and 4 bytes of pad on v5); entries of hash and address.
constexpr std::uint16_t kLeafHeader = 16, kLeaf3Header = 64;
// The node header after it: count, level (and pad on v5); entries of hash and block.
constexpr std::uint16_t kNodeHeader = 16, kNode3Header = 64;
constexpr std::uint16_t kMaxDaLevels = 5;

// A symlink's target past the inode: v5 blocks begin with a header (magic
// "XSLM", the target's offset and bytes in this block, CRC, UUID, owner,
// block number, LSN); v4 blocks are the target alone. 1024 bytes at most.
constexpr std::uint32_t kSymlinkMagic = 0x58534C4D;
constexpr BeField kSlOffset{0x04, 4};
constexpr BeField kSlBytes{0x08, 4};
constexpr std::uint16_t kSlCrcOffset = 0x0C;
constexpr BeField kSlUuid{0x10, 16};
constexpr BeField kSlOwner{0x20, 8};
constexpr BeField kSlBlkNo{0x28, 8};
constexpr std::uint16_t kSymlinkHeader = 56;
constexpr std::uint32_t kMaxSymlinkLength = 1024;

}  // namespace glim2::xfs
