/*
 * Builds the list of extents of an inode's data fork. ReadXfsFileMap hands the inode's own extents
 * to Walk::Keep, or the tree root's children to Walk::Visit, which reads a block, has
 * DecodeXfsBmapBlock take it apart, and keeps a leaf's extents or goes down into a node's
 * children, depth first. One Walk carries the map, the visited blocks and the highest file block
 * reached. Damage becomes codes, and the walk goes on with whatever else it can reach.
 */
#include "fs/xfs_bmap.h"

#include <algorithm>
#include <unordered_set>

#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

void AddProblem(std::vector<XfsProblem>& problems, XfsProblem p) {
  if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
}

struct Walk {
  DiskServices& disk;
  const XfsVolume& volume;
  std::uint64_t owner;
  XfsFileMap map;
  std::unordered_set<std::uint64_t> visited;
  std::uint64_t nextOffset = 0;  // the file block past the last record kept

  void Keep(const XfsExtent& e) {
    if (map.extents.size() >= kMaxXfsFileExtents) return AddProblem(map.problems, XfsProblem::kTooMany);
    if (!XfsExtentSound(e, volume)) return AddProblem(map.problems, XfsProblem::kBadExtent);
    // An overlap or a step back is noted but the record stays, so a caller that needs sorted
    // extents must sort them. After file blocks 0 to 7, a record for 4 and 5 leaves nextOffset at
    // 8.
    if (e.fileOffset < nextOffset) AddProblem(map.problems, XfsProblem::kExtentsOutOfOrder);
    nextOffset = std::max(nextOffset, e.fileOffset + e.length);
    map.extents.push_back(e);
  }

  // The block at `fsBlock`, which should be of `level`; its children in order.
  void Visit(std::uint64_t fsBlock, int level) {
    if (level < 0 || level >= xfs::kMaxBmapLevels) return AddProblem(map.problems, XfsProblem::kTooDeep);
    if (visited.size() >= kMaxXfsMapBlocks) return AddProblem(map.problems, XfsProblem::kTooMany);
    // A block is marked before it is read, so failed reads count toward the limit too.
    if (!visited.insert(fsBlock).second) return AddProblem(map.problems, XfsProblem::kLoop);
    std::vector<std::uint8_t> bytes;
    if (ReadXfsBlocks(disk, volume, fsBlock, 1, bytes) != kStatusOk)
      return AddProblem(map.problems,
                        XfsFsBlockSector(volume, fsBlock) < 0 ? XfsProblem::kBadBlockNumber : XfsProblem::kUnreadable);
    const XfsBmapBlock block = DecodeXfsBmapBlock(bytes, volume, fsBlock, owner);
    for (XfsProblem p : block.problems) AddProblem(map.problems, p);
    // A bad CRC, owner or UUID does not stop the walk, but without the right magic the pointers
    // mean nothing.
    if (block.magic != (volume.v5 ? xfs::kBmap3Magic : xfs::kBmapMagic)) return;
    // One level less at each step bounds the recursion and ends it at leaves, which yield no
    // pointers.
    if (block.level != level) return AddProblem(map.problems, XfsProblem::kBadLevel);
    for (const XfsExtent& e : block.extents) Keep(e);
    for (std::uint64_t child : block.pointers) Visit(child, level - 1);
  }
};

}  // namespace

XfsBmapBlock DecodeXfsBmapBlock(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint64_t fsBlock,
                                std::uint64_t owner) {
  XfsBmapBlock k;
  k.magic = static_cast<std::uint32_t>(ReadBe(b, xfs::kBbMagic));
  k.level = static_cast<std::uint16_t>(ReadBe(b, xfs::kBbLevel));
  k.numRecs = static_cast<std::uint16_t>(ReadBe(b, xfs::kBbNumRecs));
  k.leftSibling = ReadBe(b, xfs::kBbLongLeftSib);
  k.rightSibling = ReadBe(b, xfs::kBbLongRightSib);
  const std::size_t header = v.v5 ? xfs::kBbLongHeaderV5 : xfs::kBbLongHeader;
  auto problem = [&](XfsProblem p) { k.problems.push_back(p); };
  if (b.size() < header || (v.blockSize != 0 && b.size() < v.blockSize)) problem(XfsProblem::kShort);
  if (k.magic != (v.v5 ? xfs::kBmap3Magic : xfs::kBmapMagic)) problem(XfsProblem::kBadMagic);
  if (v.v5) {
    k.blockNumber = ReadBe(b, xfs::kBbLongBlkNo);
    k.lsn = ReadBe(b, xfs::kBbLongLsn);
    for (std::size_t i = 0; i < 16; ++i)
      k.uuid[i] = static_cast<std::uint8_t>(ReadBe(b, xfs::kBbLongUuid.offset + i, 1));
    k.owner = ReadBe(b, xfs::kBbLongOwner);
    k.crcCheck = XfsCheckCrc(b, xfs::kBbLongCrcOffset, &k.crc, &k.computedCrc);
    if (k.crcCheck == CrcCheck::kDiffers) problem(XfsProblem::kCrcMismatch);
    const std::uint64_t linear = XfsLinearBlock(v, fsBlock);
    if (linear == UINT64_MAX || k.blockNumber != linear * v.SectorsPerBlock()) problem(XfsProblem::kBadBlockNumber);
    if (k.owner != owner) problem(XfsProblem::kBadOwner);
    if (k.uuid != v.uuid) problem(XfsProblem::kBadUuid);
  }
  if (k.level >= xfs::kMaxBmapLevels) problem(XfsProblem::kBadLevel);
  const std::size_t room = b.size() > header ? b.size() - header : 0;
  const std::size_t recordSize = k.level == 0 ? xfs::kExtentRecordSize : xfs::kBmapKeySize + xfs::kBmapPtrSize;
  // In a 4 KiB v5 block, 4096 - 72 leaves 4024 bytes, which hold 251 records of 16 bytes, in a
  // leaf or a node.
  k.maxRecs = static_cast<std::uint16_t>(std::min<std::size_t>(room / recordSize, UINT16_MAX));
  if (k.numRecs > k.maxRecs || k.numRecs == 0) problem(XfsProblem::kBadCount);
  // An impossible count is noted above and clamped here, which keeps the reads below inside the
  // block.
  const std::size_t count = std::min<std::size_t>(k.numRecs, k.maxRecs);
  if (k.level == 0) {
    for (std::size_t i = 0; i < count; ++i) k.extents.push_back(DecodeXfsExtent(b.subspan(header + i * recordSize), v));
  } else {
    // The pointers follow room for maxRecs keys, not the keys in use: at 72 + 251 * 8 = 2080 in
    // that 4 KiB block, even if it holds four records.
    const std::size_t pointers = header + std::size_t{k.maxRecs} * xfs::kBmapKeySize;
    for (std::size_t i = 0; i < count; ++i) {
      k.keys.push_back(ReadBe(b, header + i * xfs::kBmapKeySize, 8));
      k.pointers.push_back(ReadBe(b, pointers + i * xfs::kBmapPtrSize, 8));
    }
  }
  return k;
}

XfsFileMap ReadXfsFileMap(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode) {
  Walk walk{disk, volume, inode.number, {}, {}, 0};
  switch (static_cast<XfsForkFormat>(inode.format)) {
    case XfsForkFormat::kExtents:
      for (const XfsExtent& e : inode.extents) walk.Keep(e);
      break;
    case XfsForkFormat::kBtree:
      // The root in the inode must have blocks below it, so level 0 is refused.
      if (inode.bmapRoot.level == 0 || inode.bmapRoot.level >= xfs::kMaxBmapLevels) {
        AddProblem(walk.map.problems, XfsProblem::kBadLevel);
        break;
      }
      for (std::uint64_t child : inode.bmapRoot.pointers) walk.Visit(child, inode.bmapRoot.level - 1);
      break;
    default:
      break;
  }
  for (XfsProblem p : inode.problems)
    if (p == XfsProblem::kBadExtentCount) AddProblem(walk.map.problems, p);
  // The map is a member of walk, not a local of its own, so without the move it would be copied.
  return std::move(walk.map);
}

}  // namespace glim2
