/*
 * Decodes the three header sectors that follow the superblock in an allocation group, the AGF, AGI
 * and AGFL, and judges them against the volume's geometry. ReadXfsAgHeaders reads each sector and
 * passes it to its decoder, which copies the fields out first and then appends to the header's
 * problem list whatever does not fit. The decoders share CheckCommon for identity and checksum,
 * and XfsAgLength for the block bound. XfsFreeListBlocks needs both the AGFL's slots and the AGF's
 * indexes, so it runs on headers already decoded.
 */
#include "fs/xfs_ag_headers.h"

#include "base/le_fields.h"
#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

// Pairs each name with the same field constants the decoder reads by, so a listing made from this
// table and the decoded values agree on offsets.
constexpr XfsNamedField kAgfFields[] = {{"magicnum", xfs::kAgfMagicNum},
                                        {"versionnum", xfs::kAgfVersionNum},
                                        {"seqno", xfs::kAgfSeqNo},
                                        {"length", xfs::kAgfLength},
                                        {"bnoroot", xfs::kAgfBnoRoot},
                                        {"cntroot", xfs::kAgfCntRoot},
                                        {"rmaproot", xfs::kAgfRmapRoot},
                                        {"refcntroot", xfs::kAgfRefcountRoot},
                                        {"bnolevel", xfs::kAgfBnoLevel},
                                        {"cntlevel", xfs::kAgfCntLevel},
                                        {"rmaplevel", xfs::kAgfRmapLevel},
                                        {"refcntlevel", xfs::kAgfRefcountLevel},
                                        {"rmapblocks", xfs::kAgfRmapBlocks},
                                        {"refcntblocks", xfs::kAgfRefcountBlocks},
                                        {"flfirst", xfs::kAgfFlFirst},
                                        {"fllast", xfs::kAgfFlLast},
                                        {"flcount", xfs::kAgfFlCount},
                                        {"freeblks", xfs::kAgfFreeBlks},
                                        {"longest", xfs::kAgfLongest},
                                        {"btreeblks", xfs::kAgfBtreeBlks},
                                        {"lsn", xfs::kAgfLsn}};
constexpr XfsNamedField kAgiFields[] = {{"magicnum", xfs::kAgiMagicNum},
                                        {"versionnum", xfs::kAgiVersionNum},
                                        {"seqno", xfs::kAgiSeqNo},
                                        {"length", xfs::kAgiLength},
                                        {"count", xfs::kAgiCount},
                                        {"root", xfs::kAgiRoot},
                                        {"level", xfs::kAgiLevel},
                                        {"freecount", xfs::kAgiFreeCount},
                                        {"newino", xfs::kAgiNewIno},
                                        {"dirino", xfs::kAgiDirIno},
                                        {"lsn", xfs::kAgiLsn},
                                        {"free_root", xfs::kAgiFreeRoot},
                                        {"free_level", xfs::kAgiFreeLevel},
                                        {"ino_blocks", xfs::kAgiIblocks},
                                        {"fino_blocks", xfs::kAgiFblocks}};

// What the format lets an AG's B+trees grow to.
constexpr std::uint32_t kMaxAgBtreeLevels = 9;

std::uint32_t U32(std::span<const std::uint8_t> b, BeField f) { return static_cast<std::uint32_t>(ReadBe(b, f)); }

// Goes byte by byte so the UUID keeps its stored order, ready to compare with the volume's.
std::array<std::uint8_t, 16> Uuid(std::span<const std::uint8_t> b, BeField f) {
  std::array<std::uint8_t, 16> uuid{};
  for (std::size_t i = 0; i < 16; ++i) uuid[i] = static_cast<std::uint8_t>(ReadBe(b, f.offset + i, 1));
  return uuid;
}

// The checks every header shares: bytes enough, the magic, the AG's number, and on v5 the UUID and CRC.
template <typename Header>
void CheckCommon(Header& h, std::span<const std::uint8_t> b, const XfsVolume& v, std::uint32_t ag, std::uint32_t magic,
                 std::size_t size, std::uint16_t crcOffset) {
  // The caller must have filled magic, seqNo and, on v5, uuid before this runs, since they are
  // compared here and not read from the bytes.
  if (b.size() < size) h.problems.push_back(XfsProblem::kShort);
  if (h.magic != magic) h.problems.push_back(XfsProblem::kBadMagic);
  if (h.seqNo != ag) h.problems.push_back(XfsProblem::kBadSequence);
  if (!v.v5) return;
  if (h.uuid != v.uuid) h.problems.push_back(XfsProblem::kBadUuid);
  // The checksum covers the whole sector, not just the structure's fields. The structure's size
  // stands in only when the volume gives no sector size.
  const std::size_t sector = v.sectorSize != 0 ? v.sectorSize : size;
  if (b.size() >= sector) {
    h.crcCheck = XfsCheckCrc(b.first(sector), crcOffset, &h.crc, &h.computedCrc);
    if (h.crcCheck == CrcCheck::kDiffers) h.problems.push_back(XfsProblem::kCrcMismatch);
  } else {
    // Too few bytes to compute a checksum, so only the stored one is kept. XFS stores its CRCs
    // little-endian, unlike the big-endian fields around them.
    h.crc = ReadLe(b, crcOffset, 4);
  }
}

// Block 0 of an AG holds its superblock copy, so it can never be a root. Levels count from 1, a
// lone leaf being a tree of one level.
bool RootSound(std::uint32_t root, std::uint32_t level, std::uint32_t length) {
  return root != 0 && root < length && level >= 1 && level <= kMaxAgBtreeLevels;
}

// Each slot is a 4-byte block number. A 512-byte sector holds 128 on v4, and with a 36-byte header
// (512 - 36) / 4 = 119 on v5. Zero means the sector size is unknown, and the caller then skips its
// list check.
std::uint32_t FreeListSlots(const XfsVolume& v) {
  if (v.sectorSize == 0) return 0;
  return (v.v5 ? v.sectorSize - xfs::kAgflHeaderV5 : v.sectorSize) / 4;
}

}  // namespace

// The last AG may be shorter than the rest: with 4 AGs of 1000 blocks and 3500 data blocks, AG 3
// starts at 3000 and has 500. The product is taken in 64 bits so it cannot wrap. Zero means no
// length can be told, and callers drop or loosen their checks on it.
std::uint32_t XfsAgLength(const XfsVolume& v, std::uint32_t ag) {
  if (!v.Valid() || ag >= v.agCount) return 0;
  const std::uint64_t start = std::uint64_t{ag} * v.agBlocks;
  return start >= v.dataBlocks ? 0
                               : static_cast<std::uint32_t>(std::min<std::uint64_t>(v.agBlocks, v.dataBlocks - start));
}

XfsAgf DecodeXfsAgf(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint32_t ag) {
  XfsAgf h;
  h.magic = U32(b, xfs::kAgfMagicNum);
  h.version = U32(b, xfs::kAgfVersionNum);
  h.seqNo = U32(b, xfs::kAgfSeqNo);
  h.length = U32(b, xfs::kAgfLength);
  h.bnoRoot = U32(b, xfs::kAgfBnoRoot);
  h.cntRoot = U32(b, xfs::kAgfCntRoot);
  h.rmapRoot = U32(b, xfs::kAgfRmapRoot);
  h.bnoLevel = U32(b, xfs::kAgfBnoLevel);
  h.cntLevel = U32(b, xfs::kAgfCntLevel);
  h.rmapLevel = U32(b, xfs::kAgfRmapLevel);
  h.flFirst = U32(b, xfs::kAgfFlFirst);
  h.flLast = U32(b, xfs::kAgfFlLast);
  h.flCount = U32(b, xfs::kAgfFlCount);
  h.freeBlocks = U32(b, xfs::kAgfFreeBlks);
  h.longest = U32(b, xfs::kAgfLongest);
  h.btreeBlocks = U32(b, xfs::kAgfBtreeBlks);
  if (v.v5) {
    h.uuid = Uuid(b, xfs::kAgfUuid);
    h.rmapBlocks = U32(b, xfs::kAgfRmapBlocks);
    h.refcountBlocks = U32(b, xfs::kAgfRefcountBlocks);
    h.refcountRoot = U32(b, xfs::kAgfRefcountRoot);
    h.refcountLevel = U32(b, xfs::kAgfRefcountLevel);
    h.lsn = ReadBe(b, xfs::kAgfLsn);
  }
  CheckCommon(h, b, v, ag, xfs::kAgfMagic, xfs::kAgfCrcOffset + 4, xfs::kAgfCrcOffset);
  const std::uint32_t length = XfsAgLength(v, ag);
  if (h.length == 0 || (length != 0 && h.length != length)) h.problems.push_back(XfsProblem::kBadLength);
  // The length from the geometry is preferred, since the header's own may be damaged; that one
  // serves only when the geometry gives none.
  const std::uint32_t bound = length != 0 ? length : h.length;
  if (!RootSound(h.bnoRoot, h.bnoLevel, bound) || !RootSound(h.cntRoot, h.cntLevel, bound))
    h.problems.push_back(XfsProblem::kBadRoot);
  const std::uint32_t slots = FreeListSlots(v);
  // The list is a ring, so the last index may be below the first. With 119 slots, first 117 and
  // last 2, (2 + 119 - 117) % 119 + 1 = 5 slots: 117, 118, 0, 1 and 2. Adding slots before
  // subtracting keeps the unsigned sum from going below zero. An empty list may have any indexes.
  const bool listSound = slots == 0 || (h.flCount <= slots &&
                                        (h.flCount == 0 || (h.flFirst < slots && h.flLast < slots &&
                                                            (h.flLast + slots - h.flFirst) % slots + 1 == h.flCount)));
  if (!listSound) h.problems.push_back(XfsProblem::kBadFreeList);
  // The longest free run is part of the free total, so it can never exceed it.
  if (h.freeBlocks > bound || h.longest > h.freeBlocks) h.problems.push_back(XfsProblem::kBadCount);
  return h;
}

XfsAgi DecodeXfsAgi(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint32_t ag) {
  XfsAgi h;
  h.magic = U32(b, xfs::kAgiMagicNum);
  h.version = U32(b, xfs::kAgiVersionNum);
  h.seqNo = U32(b, xfs::kAgiSeqNo);
  h.length = U32(b, xfs::kAgiLength);
  h.count = U32(b, xfs::kAgiCount);
  h.root = U32(b, xfs::kAgiRoot);
  h.level = U32(b, xfs::kAgiLevel);
  h.freeCount = U32(b, xfs::kAgiFreeCount);
  h.newIno = U32(b, xfs::kAgiNewIno);
  h.dirIno = U32(b, xfs::kAgiDirIno);
  for (std::size_t i = 0; i < h.unlinked.size(); ++i)
    h.unlinked[i] = static_cast<std::uint32_t>(ReadBe(b, xfs::kAgiUnlinked + 4 * i, 4));
  if (v.v5) {
    h.uuid = Uuid(b, xfs::kAgiUuid);
    h.lsn = ReadBe(b, xfs::kAgiLsn);
    h.freeRoot = U32(b, xfs::kAgiFreeRoot);
    h.freeLevel = U32(b, xfs::kAgiFreeLevel);
    h.inodeBlocks = U32(b, xfs::kAgiIblocks);
    h.freeInodeBlocks = U32(b, xfs::kAgiFblocks);
  }
  // The AGI has fields beyond its CRC, so the least size is measured to the end of the last one
  // read, not to the CRC as for the AGF.
  CheckCommon(h, b, v, ag, xfs::kAgiMagic, xfs::kAgiFblocks.offset + 4u, xfs::kAgiCrcOffset);
  const std::uint32_t length = XfsAgLength(v, ag);
  if (h.length == 0 || (length != 0 && h.length != length)) h.problems.push_back(XfsProblem::kBadLength);
  const std::uint32_t bound = length != 0 ? length : h.length;
  // The free inode tree is optional: root and level both zero mean there is none. If just one is
  // set, the pair is still judged and fails.
  const bool freeTree = h.freeRoot != 0 || h.freeLevel != 0;
  if (!RootSound(h.root, h.level, bound) || (freeTree && !RootSound(h.freeRoot, h.freeLevel, bound)))
    h.problems.push_back(XfsProblem::kBadRoot);
  if (h.freeCount > h.count) h.problems.push_back(XfsProblem::kBadCount);
  return h;
}

XfsAgfl DecodeXfsAgfl(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint32_t ag) {
  XfsAgfl h;
  // A v4 AGFL has no header at all: its slots start at byte 0, and there is no magic, AG number or
  // CRC to check.
  const std::size_t header = v.v5 ? xfs::kAgflHeaderV5 : 0;
  if (v.v5) {
    h.magic = U32(b, xfs::kAgflMagicNum);
    h.seqNo = U32(b, xfs::kAgflSeqNo);
    h.uuid = Uuid(b, xfs::kAgflUuid);
    h.lsn = ReadBe(b, xfs::kAgflLsn);
    CheckCommon(h, b, v, ag, xfs::kAgflMagic, header, xfs::kAgflCrcOffset);
  }
  // Bytes past the sector are not slots, and a short buffer gives only the whole slots it holds.
  const std::size_t size = v.sectorSize != 0 ? std::min<std::size_t>(v.sectorSize, b.size()) : b.size();
  for (std::size_t at = header; at + 4 <= size; at += 4)
    h.slots.push_back(static_cast<std::uint32_t>(ReadBe(b, at, 4)));
  const std::uint32_t length = XfsAgLength(v, ag);
  // Every slot is looked at, in use or not, with the null block number passing as an empty one.
  // The first bad slot settles it, so the problem is reported once.
  for (std::uint32_t block : h.slots)
    if (block != xfs::kNullAgBlock && length != 0 && block >= length) {
      h.problems.push_back(XfsProblem::kBadFreeList);
      break;
    }
  return h;
}

// Gives the blocks in list order, starting at flFirst and wrapping at the end of the slots. The
// values are passed on as stored, so a caller must still check them for null or out-of-range
// numbers. A first index outside the slots gives an empty list.
std::vector<std::uint32_t> XfsFreeListBlocks(const XfsAgfl& agfl, const XfsAgf& agf) {
  std::vector<std::uint32_t> blocks;
  const std::size_t slots = agfl.slots.size();
  if (slots == 0 || agf.flFirst >= slots) return blocks;
  // The second bound stops a damaged flCount from going round the ring more than once.
  for (std::size_t n = 0, at = agf.flFirst; n < agf.flCount && n < slots; ++n, at = (at + 1) % slots)
    blocks.push_back(agfl.slots[at]);
  return blocks;
}

XfsAgHeaders ReadXfsAgHeaders(DiskServices& disk, const XfsVolume& v, std::uint32_t ag) {
  XfsAgHeaders h;
  std::vector<std::uint8_t> bytes;
  // All three reads share one buffer, so each sector must be decoded before the next is read.
  auto read = [&](int index) {
    const SectorNumber sector = XfsAgHeaderSector(v, ag, index);
    return sector >= 0 && ReadXfsSector(disk, v, sector, bytes) == kStatusOk;
  };
  // Each header stands alone: one that cannot be read keeps its default fields and is marked
  // kUnreadable, and the others are still tried. Look for that mark before using the fields.
  if (read(1))
    h.agf = DecodeXfsAgf(bytes, v, ag);
  else
    h.agf.problems.push_back(XfsProblem::kUnreadable);
  if (read(2))
    h.agi = DecodeXfsAgi(bytes, v, ag);
  else
    h.agi.problems.push_back(XfsProblem::kUnreadable);
  if (read(3))
    h.agfl = DecodeXfsAgfl(bytes, v, ag);
  else
    h.agfl.problems.push_back(XfsProblem::kUnreadable);
  return h;
}

// The spans point at constant tables with static storage, so they stay valid for the whole run.
std::span<const XfsNamedField> XfsAgfFields() { return kAgfFields; }
std::span<const XfsNamedField> XfsAgiFields() { return kAgiFields; }

}  // namespace glim2
