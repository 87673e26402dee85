// An ext inode as its view shows it: type and permissions, owners, size,
// times with their extra precision, flags, and how its blocks are kept
// (extent tree, block map or inline data); the checksum's verdict where the
// volume keeps metadata checksums. Reads nothing outside the bytes given.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fs/crc_check.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_volume.h"

namespace glim2 {

// clang-format off
enum class ExtFileType : std::uint8_t {
  kUnknown = 0, kFifo = 1, kCharDevice = 2, kDirectory = 4, kBlockDevice = 6, kRegular = 8, kSymlink = 10, kSocket = 12
};
// clang-format on

enum class ExtBlocksKind : std::uint8_t {
  kExtents,      // i_block holds the root node of an extent tree
  kBlockMap,     // 12 direct blocks, single, double and triple indirect
  kInlineData,   // the file's bytes in i_block itself
  kFastSymlink,  // a link's target in i_block
  kNone          // a device, a FIFO or a socket: no blocks
};

struct ExtTime {
  std::int64_t seconds = 0;  // since 1970, the extra epoch bits applied
  std::uint32_t nanoseconds = 0;
  bool precise = false;  // the large inode keeps the extra word
};

struct ExtInode {
  std::uint32_t number = 0;
  std::uint16_t mode = 0;
  ExtFileType type = ExtFileType::kUnknown;
  std::uint16_t links = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t size = 0;
  std::uint64_t blocks512 = 0;  // i_blocks in 512-byte units (huge_file's block units converted)
  std::uint32_t flags = 0;
  std::uint32_t generation = 0;
  std::uint64_t fileAcl = 0;
  std::uint16_t extraIsize = 0;
  ExtTime accessTime, changeTime, modifyTime, createTime;
  std::uint32_t deleteTime = 0;
  bool hasCreateTime = false;
  ExtBlocksKind blocksKind = ExtBlocksKind::kNone;
  std::vector<std::uint8_t> iBlock;  // the 60 bytes of i_block
  std::uint32_t checksum = 0;        // 16 bits, or 32 where the large inode keeps the high half
  std::uint32_t computedChecksum = 0;
  CrcCheck checksumCheck = CrcCheck::kNotChecked;
  std::vector<std::string> problems;  // code page 866
};

// The inode numbered `number` in `bytes` (the volume's inode size of them).
ExtInode DecodeExtInode(std::span<const std::uint8_t> bytes, const ExtVolume& volume, std::uint32_t number);

// "rwxr-xr-x" with s, S, t, T for the set-id and sticky bits.
std::string ExtPermissionText(std::uint16_t mode);
// The names of the flags set, separated by blanks ("extents huge_file"), others as hex.
std::string ExtInodeFlagsText(std::uint32_t flags);

// Where an inode lies: the drive sector and byte within it, or sector -1 with
// the problem in words.
struct ExtInodePlace {
  SectorNumber sector = -1;
  std::uint32_t byte = 0;   // into that sector
  std::uint64_t block = 0;  // the block of the inode table that holds it
  std::string problem;      // code page 866
};
ExtInodePlace LocateExtInode(DiskServices& disk, const ExtVolume& volume, std::uint32_t number);
// The same with the descriptor of the inode's group (ReadExtGroup's) at hand.
ExtInodePlace LocateExtInodeIn(const ExtVolume& volume, const ExtGroupTable& table, std::uint32_t number);
// The numbers of the inodes that begin in drive sector `sector`, when it
// lies in a group's inode table of `volume` (Valid; the group descriptors
// read for it); none elsewhere.
std::vector<std::uint32_t> ExtInodesInSector(DiskServices& disk, const ExtVolume& volume, SectorNumber sector);

// The volume's inode size of bytes of inode `number`: "", or the problem in words.
std::string ReadExtInodeBytes(DiskServices& disk, const ExtVolume& volume, std::uint32_t number,
                              std::vector<std::uint8_t>& bytes);

// Reads and decodes inode `number`; a read or a place that fails is a problem of the result.
ExtInode ReadExtInode(DiskServices& disk, const ExtVolume& volume, std::uint32_t number);
// The same for the inode at `place` (LocateExtInode's), which is not looked up again.
ExtInode ReadExtInode(DiskServices& disk, const ExtVolume& volume, const ExtInodePlace& place, std::uint32_t number);

// Reads inodes one after another as ReadExtInode does, keeping the last
// group's descriptor and the last block of its inode table read: a folder's
// inodes mostly lie side by side, 16 of 256 bytes to a 4 KiB block. For one
// pass (a folder listed), so that nothing read earlier is given for what the
// volume holds now.
class ExtInodeReader {
 public:
  ExtInodeReader(DiskServices& disk, const ExtVolume& volume) : disk_(disk), volume_(volume) {}
  ExtInode Read(std::uint32_t number);

 private:
  DiskServices& disk_;
  const ExtVolume& volume_;
  std::optional<std::uint32_t> group_;
  ExtGroupTable table_;
  std::optional<std::uint64_t> block_;
  std::vector<std::uint8_t> blockBytes_;
};

}  // namespace glim2
