// What the XFS decoders find wrong, as codes: the words for the screen are
// the editor's. A decoded structure lists those it found, in the order found.
#pragma once
#include <cstdint>

namespace glim2 {

enum class XfsProblem : std::uint8_t {
  // Superblock
  kBadMagic,           // the structure's magic number is not there
  kBadBlockSize,       // sb_blocksize not a power of two from 512 to 64 KiB, or not 2^sb_blocklog
  kBadSectorSize,      // sb_sectsize from 512 to 32 KiB, 2^sb_sectlog, at most the block size
  kBadInodeSize,       // sb_inodesize from 256 to 2048, 2^sb_inodelog, at most a block
  kBadInodesPerBlock,  // sb_inopblock not block / inode size, or sb_inopblog not its log
  kBadAgGeometry,      // sb_agblocks below 64, sb_agcount 0, sb_agblklog not agblocks' log, AGs not the data blocks
  kBadVersion,         // the version in sb_versionnum neither 4 nor 5 (nor 1 to 3, which nothing reads today)
  kBadDirBlockSize,    // the directory blocks past 64 KiB
  kBadRootInode,       // the root inode's number outside the volume
  kBadLog,             // an internal log outside the data blocks
  kCrcMismatch,        // v5: the stored CRC-32C is not that of the bytes
  kShort,              // fewer bytes than the structure needs
  // AG headers
  kBadSequence,  // the AG number in the header is not the group's
  kBadLength,    // the AG's length not what the superblock leaves it
  kBadRoot,      // a B+tree root outside the AG
  kBadLevel,     // a B+tree's level 0, or past what the format allows
  kBadFreeList,  // the AGFL's first, last and count do not fit its slots
  kBadCount,     // a count past what the structure can hold
  kBadUuid,      // v5: the UUID is not the volume's
  // Inodes
  kBadInodeVersion,   // di_version neither 1, 2 nor 3, or 3 on a v4 volume
  kBadFormat,         // a fork's format not one a file of that type can have
  kBadForkOffset,     // di_forkoff past the inode's literal area
  kBadInodeNumber,    // v3: di_ino is not the inode's own number
  kBadExtentCount,    // more extents than the fork can hold in the inode
  kBadLocalSize,      // a local fork's size past the bytes it has
  kBadInodeLocation,  // the number names no inode inside the volume
  kRealtimeFile,      // the file's blocks lie on the realtime device, not in this volume
  // Block maps and B+tree blocks
  kBadExtent,          // a record of length 0, past the volume, or overlapping the one before
  kExtentsOutOfOrder,  // a file offset not after the one before it
  kBadBlockNumber,     // v5: bb_blkno is not the block's own place
  kBadOwner,           // v5: the owner is not the inode
  kTooDeep,            // a B+tree deeper than the format allows
  kLoop,               // a block met twice on one walk
  kTooMany,            // more records than the walk keeps
  kUnreadable,         // a block the walk needed could not be read
  // Directories
  kBadEntry,    // an entry reaching past its block or its fork, or of name length 0
  kBadFreeTag,  // an unused entry whose tag or length does not fit
  kBadTail,     // a single block's leaf count past the block
};

}  // namespace glim2
