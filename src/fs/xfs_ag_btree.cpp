/*
 * Decodes single blocks of an allocation group's B+trees and walks a whole tree from its root to
 * gather the leaf records. ReadXfsAgTree checks the level count and starts a TreeWalk, which reads
 * a block, passes it to DecodeXfsAgBtreeBlock and follows the child pointers depth first, so
 * records come out in tree order. Damage is noted in problem lists, and a subtree given up on does
 * not keep its siblings from being tried.
 */
#include "fs/xfs_ag_btree.h"

#include <algorithm>
#include <unordered_set>

#include "fs/xfs_fields.h"
#include "fs/xfs_superblock.h"

namespace glim2 {

XfsAgBtreeBlock DecodeXfsAgBtreeBlock(std::span<const std::uint8_t> b, const XfsVolume& v, XfsAgTree tree,
                                      std::uint32_t ag, std::uint32_t agBlock) {
  XfsAgBtreeBlock k;
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(ReadBe(b, at, 4)); };
  k.magic = u32(0);
  k.level = static_cast<std::uint16_t>(ReadBe(b, xfs::kBbLevel));
  k.numRecs = static_cast<std::uint16_t>(ReadBe(b, xfs::kBbNumRecs));
  k.leftSibling = static_cast<std::uint32_t>(ReadBe(b, xfs::kBbShortLeftSib));
  k.rightSibling = static_cast<std::uint32_t>(ReadBe(b, xfs::kBbShortRightSib));
  const std::size_t header = v.v5 ? xfs::kBbShortHeaderV5 : xfs::kBbShortHeader;
  auto problem = [&](XfsProblem p) { k.problems.push_back(p); };
  if (b.size() < header || (v.blockSize != 0 && b.size() < v.blockSize)) problem(XfsProblem::kShort);
  const bool alloc = tree == XfsAgTree::kByBlock || tree == XfsAgTree::kBySize;
  // The magics stand v4 then v5 for each tree, in the order of XfsAgTree.
  const std::size_t which = static_cast<std::size_t>(tree) % 2 * 2 + (v.v5 ? 1 : 0);
  // The remainder picks the tree's pair within its own table: kFreeInodes is 3, so 3 % 2 * 2 gives
  // entry 2 on v4 and entry 3 on v5.
  const std::uint32_t magic = alloc ? xfs::kAllocBtreeMagics[which] : xfs::kInodeBtreeMagics[which];
  if (k.magic != magic) problem(XfsProblem::kBadMagic);
  if (v.v5) {
    k.blockNumber = ReadBe(b, xfs::kBbShortBlkNo);
    k.lsn = ReadBe(b, xfs::kBbShortBlkNo.offset + 8u, 8);
    for (std::size_t i = 0; i < 16; ++i) k.uuid[i] = static_cast<std::uint8_t>(ReadBe(b, 0x20 + i, 1));
    k.owner = static_cast<std::uint32_t>(ReadBe(b, xfs::kBbShortOwner));
    k.crcCheck = XfsCheckCrc(b, xfs::kBbShortCrcOffset, &k.crc, &k.computedCrc);
    if (k.crcCheck == CrcCheck::kDiffers) problem(XfsProblem::kCrcMismatch);
    const SectorNumber at = XfsAgBlockSector(v, ag, agBlock);
    // The header counts from the volume's start but XfsAgBlockSector from the drive's: in a volume
    // starting at sector 2048, a block at sector 2056 must say 8.
    if (at < 0 || k.blockNumber != static_cast<std::uint64_t>(at - v.firstSector)) problem(XfsProblem::kBadBlockNumber);
    if (k.owner != ag) problem(XfsProblem::kBadOwner);
    if (k.uuid != v.uuid) problem(XfsProblem::kBadUuid);
  }
  if (k.level >= 9) problem(XfsProblem::kBadLevel);
  const std::size_t keySize = alloc ? 8 : 4, recordSize = alloc ? 8 : 16;
  const std::size_t room = b.size() > header ? b.size() - header : 0;
  const std::size_t each = k.level == 0 ? recordSize : keySize + 4;
  k.maxRecs = static_cast<std::uint16_t>(std::min<std::size_t>(room / each, UINT16_MAX));
  // An empty leaf is accepted, but a node must have at least one child.
  if (k.numRecs > k.maxRecs || (k.numRecs == 0 && k.level != 0)) problem(XfsProblem::kBadCount);
  const std::size_t count = std::min<std::size_t>(k.numRecs, k.maxRecs);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = header + i * each;
    if (k.level != 0) {
      k.keys.push_back({u32(at), alloc ? u32(at + 4) : 0});
      // Pointers start after room for maxRecs keys, not after the numRecs in use. With a 4096-byte
      // block, a 56-byte header and 8-byte keys, maxRecs is 4040 / 12 = 336 and the pointers begin
      // at 56 + 336 * 8 = 2744.
      k.pointers.push_back(u32(header + std::size_t{k.maxRecs} * keySize + i * 4));
    } else if (alloc) {
      k.freeExtents.push_back({u32(at), u32(at + 4)});
    } else if (v.sparseInodes) {
      // The sparse layout splits the four bytes that otherwise hold the free count into a hole
      // mask, an inode count and a one-byte free count.
      k.chunks.push_back({u32(at), static_cast<std::uint16_t>(ReadBe(b, at + 4, 2)),
                          static_cast<std::uint8_t>(ReadBe(b, at + 6, 1)),
                          static_cast<std::uint32_t>(ReadBe(b, at + 7, 1)), ReadBe(b, at + 8, 8)});
    } else {
      k.chunks.push_back({u32(at), 0, 64, u32(at + 4), ReadBe(b, at + 8, 8)});
    }
  }
  return k;
}

namespace {

void AddProblem(std::vector<XfsProblem>& problems, XfsProblem p) {
  if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
}

struct TreeWalk {
  DiskServices& disk;
  const XfsVolume& volume;
  XfsAgTree tree;
  std::uint32_t ag;
  XfsAgTreeRecords records;
  std::unordered_set<std::uint32_t> visited;

  void Visit(std::uint32_t agBlock, int level) {
    if (level < 0) return AddProblem(records.problems, XfsProblem::kTooDeep);
    if (visited.size() >= kMaxXfsAgTreeBlocks) return AddProblem(records.problems, XfsProblem::kTooMany);
    // Marked before it is read, so a block reached again, from a descendant or a second parent, is
    // refused and its records are not gathered twice.
    if (!visited.insert(agBlock).second) return AddProblem(records.problems, XfsProblem::kLoop);
    std::vector<std::uint8_t> bytes;
    const std::uint64_t fsBlock = (std::uint64_t{ag} << volume.agBlockLog) | agBlock;
    // The range test must come first: a block number that is too large would spill into the AG
    // bits of fsBlock. With agBlockLog 20, block 5 of AG 2 is 2097157.
    if (agBlock >= volume.agBlocks || ReadXfsBlocks(disk, volume, fsBlock, 1, bytes) != kStatusOk)
      return AddProblem(records.problems,
                        agBlock >= volume.agBlocks ? XfsProblem::kBadBlockNumber : XfsProblem::kUnreadable);
    const XfsAgBtreeBlock block = DecodeXfsAgBtreeBlock(bytes, volume, tree, ag, agBlock);
    for (XfsProblem p : block.problems) AddProblem(records.problems, p);
    // A wrong magic means the contents cannot be taken as this tree's, so nothing is kept. Other
    // problems, a CRC mismatch among them, are recorded and the records still used.
    if (std::find(block.problems.begin(), block.problems.end(), XfsProblem::kBadMagic) != block.problems.end()) return;
    if (block.level != level) return AddProblem(records.problems, XfsProblem::kBadLevel);
    records.freeExtents.insert(records.freeExtents.end(), block.freeExtents.begin(), block.freeExtents.end());
    records.chunks.insert(records.chunks.end(), block.chunks.begin(), block.chunks.end());
    for (std::uint32_t child : block.pointers) Visit(child, level - 1);
  }
};

}  // namespace

XfsAgTreeRecords ReadXfsAgTree(DiskServices& disk, const XfsVolume& volume, XfsAgTree tree, std::uint32_t ag,
                               std::uint32_t root, std::uint32_t levels) {
  TreeWalk walk{disk, volume, tree, ag, {}, {}};
  // Levels count from 1 but a block's own level from 0, so a tree of 3 levels has its root at
  // level 2.
  if (levels == 0 || levels > 9)
    walk.records.problems.push_back(XfsProblem::kBadLevel);
  else
    walk.Visit(root, static_cast<int>(levels) - 1);
  // A member of a local is not moved implicitly on return; without the move the vectors would be
  // copied.
  return std::move(walk.records);
}

}  // namespace glim2
