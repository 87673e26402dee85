// The headers of an XFS allocation group after its superblock copy: the AGF
// (free space: the roots of the by-block and by-size B+trees, the free list's
// slots in use), the AGI (inodes: the inode and free-inode B+tree roots, the
// unlinked buckets) and the AGFL (the free list's blocks), each one sector of
// the volume's sector size; their v5 CRCs checked. What is wrong as codes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/disk_services.h"
#include "fs/gpt_table.h"
#include "fs/xfs_superblock.h"
#include "fs/xfs_volume.h"

namespace glim2 {

struct XfsAgf {
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint32_t seqNo = 0;
  std::uint32_t length = 0;
  std::uint32_t bnoRoot = 0, cntRoot = 0, rmapRoot = 0;  // AG block numbers
  std::uint32_t bnoLevel = 0, cntLevel = 0, rmapLevel = 0;
  std::uint32_t flFirst = 0, flLast = 0, flCount = 0;
  std::uint32_t freeBlocks = 0;
  std::uint32_t longest = 0;
  std::uint32_t btreeBlocks = 0;
  std::array<std::uint8_t, 16> uuid{};
  std::uint32_t rmapBlocks = 0, refcountBlocks = 0, refcountRoot = 0, refcountLevel = 0;
  std::uint64_t lsn = 0;
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::vector<XfsProblem> problems;
};

struct XfsAgi {
  std::uint32_t magic = 0;
  std::uint32_t version = 0;
  std::uint32_t seqNo = 0;
  std::uint32_t length = 0;
  std::uint32_t count = 0;  // inodes allocated
  std::uint32_t root = 0, level = 0;
  std::uint32_t freeCount = 0;
  std::uint32_t newIno = 0, dirIno = 0;  // AG inode numbers, FFFFFFFFh for none
  std::array<std::uint32_t, 64> unlinked{};
  std::array<std::uint8_t, 16> uuid{};
  std::uint64_t lsn = 0;
  std::uint32_t freeRoot = 0, freeLevel = 0;  // the free-inode tree, with the finobt feature
  std::uint32_t inodeBlocks = 0, freeInodeBlocks = 0;
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::vector<XfsProblem> problems;
};

struct XfsAgfl {
  std::uint32_t magic = 0;  // v5
  std::uint32_t seqNo = 0;
  std::array<std::uint8_t, 16> uuid{};
  std::uint64_t lsn = 0;
  std::vector<std::uint32_t> slots;  // every slot, FFFFFFFFh where empty
  std::uint32_t crc = 0, computedCrc = 0;
  CrcCheck crcCheck = CrcCheck::kNotChecked;
  std::vector<XfsProblem> problems;
};

// The headers of AG `ag` in `bytes` (one sector of the volume's size each).
XfsAgf DecodeXfsAgf(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint32_t ag);
XfsAgi DecodeXfsAgi(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint32_t ag);
XfsAgfl DecodeXfsAgfl(std::span<const std::uint8_t> bytes, const XfsVolume& volume, std::uint32_t ag);
// The blocks on the free list, from the AGF's first slot to its last (wrapping), at most its count.
std::vector<std::uint32_t> XfsFreeListBlocks(const XfsAgfl& agfl, const XfsAgf& agf);
// The AG's length as the volume gives it: agblocks, or what is left for the last AG.
std::uint32_t XfsAgLength(const XfsVolume& volume, std::uint32_t ag);

// The three read from the drive; a header that cannot be read is one with kUnreadable.
struct XfsAgHeaders {
  XfsAgf agf;
  XfsAgi agi;
  XfsAgfl agfl;
};
XfsAgHeaders ReadXfsAgHeaders(DiskServices& disk, const XfsVolume& volume, std::uint32_t ag);

// The fields by xfs_db's names (see XfsSuperblockFields).
std::span<const XfsNamedField> XfsAgfFields();
std::span<const XfsNamedField> XfsAgiFields();

}  // namespace glim2
