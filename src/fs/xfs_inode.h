// An XFS inode as its view shows it: the core (type and mode, owners, size,
// blocks, extent counts, the fork offset and each fork's format, the four
// times, big times and CRC on v3 inodes), and its data fork: the extent
// records, the block map B+tree's root, or the local bytes (a short-form
// folder, a symlink's target). Reads nothing outside the bytes given.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fs/gpt_table.h"
#include "fs/xfs_superblock.h"
#include "fs/xfs_volume.h"

namespace glim2 {

enum class XfsForkFormat : std::uint8_t { kDevice = 0, kLocal = 1, kExtents = 2, kBtree = 3, kUuid = 4, kRmap = 5 };

struct XfsTime {
  std::int64_t seconds = 0;  // since 1970
  std::uint32_t nanoseconds = 0;
};

// One 128-bit extent record: file blocks fileOffset .. fileOffset + length - 1
// in the blocks from startBlock on.
struct XfsExtent {
  std::uint64_t fileOffset = 0;  // in file-system blocks
  std::uint64_t startBlock = 0;  // as XFS numbers it: AG << agblklog | AG block
  std::uint32_t ag = 0;
  std::uint32_t agBlock = 0;
  std::uint64_t linearBlock = 0;  // counted from the volume's start; UINT64_MAX outside it
  std::uint32_t length = 0;       // blocks
  bool unwritten = false;         // allocated, reads as zeros
};

// The extent record in the 16 bytes at the start of `bytes`.
XfsExtent DecodeXfsExtent(std::span<const std::uint8_t> bytes, const XfsVolume& volume);
// Whether an extent is one the volume can hold: a length, in one AG, inside the volume.
bool XfsExtentSound(const XfsExtent& extent, const XfsVolume& volume);

// The block map's root in the inode: keys (the first file block under each
// pointer) and pointers (file-system blocks of the next level).
struct XfsBmapRoot {
  std::uint16_t level = 0;
  std::uint16_t numRecs = 0;
  std::uint16_t maxRecs = 0;  // what the fork can hold
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> pointers;
};

struct XfsInode {
  std::uint64_t number = 0;
  std::uint16_t magic = 0;
  std::uint16_t mode = 0;
  std::uint8_t version = 0;
  std::uint8_t format = 0;  // the data fork's, an XfsForkFormat
  std::uint16_t onlink = 0;
  std::uint32_t uid = 0, gid = 0;
  std::uint32_t nlink = 0;
  std::uint32_t projectId = 0;
  std::uint16_t flushIter = 0;                             // v2
  XfsTime accessTime, modifyTime, changeTime, createTime;  // createTime on v3
  bool bigtime = false;
  std::uint64_t size = 0;
  std::uint64_t nblocks = 0;
  std::uint32_t extentSizeHint = 0;
  std::uint64_t nextents = 0;   // the data fork's records
  std::uint32_t anextents = 0;  // the attribute fork's
  std::uint8_t forkOffset = 0;  // di_forkoff: the attribute fork at 8 * it past the core; 0 none
  std::uint8_t attrFormat = 0;
  std::uint32_t dmevmask = 0;
  std::uint16_t dmstate = 0;
  std::uint16_t flags = 0;
  std::uint32_t generation = 0;
  std::uint32_t nextUnlinked = 0;
  std::uint32_t crc = 0, computedCrc = 0;  // v3
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::uint64_t changeCount = 0, lsn = 0, flags2 = 0;
  std::uint32_t cowExtentSize = 0;
  std::uint64_t ownNumber = 0;  // v3's di_ino
  std::array<std::uint8_t, 16> uuid{};
  // Where the forks lie within the inode's bytes.
  std::uint32_t dataForkOffset = 0, dataForkSize = 0, attrForkOffset = 0, attrForkSize = 0;
  std::vector<XfsExtent> extents;   // kExtents: the records that fit in the fork
  XfsBmapRoot bmapRoot;             // kBtree
  std::vector<std::uint8_t> local;  // kLocal: the fork's bytes up to the size
  std::vector<XfsProblem> problems;

  std::uint16_t Type() const { return mode & 0170000; }
  bool IsDirectory() const { return Type() == 0040000; }
  bool IsRegular() const { return Type() == 0100000; }
  bool IsSymlink() const { return Type() == 0120000; }
};

// The inode numbered `number` in `bytes` (the volume's inode size of them).
XfsInode DecodeXfsInode(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint64_t number);
// Reads and decodes inode `number`; a place or read that fails is kBadInodeLocation or kUnreadable.
XfsInode ReadXfsInode(DiskServices& disk, const XfsVolume& volume, std::uint64_t number);

// The format's name as xfs_db prints it ("dev", "local", "extents", "btree", "uuid", "rmap"), "?" past them.
const char* XfsForkFormatName(std::uint8_t format);

// The core's fields by xfs_db's names ("core.size", "v3.inumber") as they
// lie in this inode: v3's on v3 inodes, the extent counts where nrext64 puts them.
std::vector<XfsNamedField> XfsInodeCoreFields(const XfsInode& inode);

}  // namespace glim2
