/*
 * Lists a folder's entries, whichever form it is stored in. ReadXfsDirectory decodes a local fork
 * directly; otherwise it takes the extent map from ReadXfsFileMap, sorts it, gathers the
 * file-system blocks of one directory block at a time and passes them to DecodeXfsDirBlock. That
 * function picks a layout by magic and leaves the details to CheckV5, DecodeEntries and
 * DecodeHashes. The hashes are decoded for inspection but not used to find entries: the listing
 * comes from the data area alone. Problems gather as codes next to what could be decoded.
 */
#include "fs/xfs_directory.h"

#include <algorithm>

#include "base/cp866.h"
#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

// Stops at the end of the bytes, so the text can be shorter than the length asked for.
std::string NameText(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length && at + i < bytes.size(); ++i) {
    const std::uint8_t c = bytes[at + i];
    name += IsConsoleControl(c) ? '.' : static_cast<char>(c);
  }
  return name;
}

// Keeps each code once, however many blocks of a large folder share the fault.
void AddProblem(std::vector<XfsProblem>& problems, XfsProblem p) {
  if (std::find(problems.begin(), problems.end(), p) == problems.end()) problems.push_back(p);
}

// The entries of a data or single block from `at` to `end`: used entries and
// unused runs, each a multiple of 8 bytes that ends in its own offset's tag.
void DecodeEntries(XfsDirBlock& d, std::span<const std::uint8_t> b, std::size_t at, std::size_t end, bool ftype) {
  while (at + 8 <= end) {
    // The tag lies where a used entry has the top two bytes of its inode number, so it must be
    // tested first.
    if (ReadBe(b, at, 2) == xfs::kDirFreeTag) {
      const std::size_t length = ReadBe(b, at + 2, 2);
      // A length of at least 8 also guarantees that the loop moves on. After a bad run the start
      // of the next entry is unknown, so decoding ends with the entries found so far.
      if (length < 8 || length % 8 != 0 || length > end - at || ReadBe(b, at + length - 2, 2) != at)
        return AddProblem(d.problems, XfsProblem::kBadFreeTag);
      at += length;
      continue;
    }
    XfsDirEntry e;
    e.inode = ReadBe(b, at, 8);
    e.nameLength = static_cast<std::uint8_t>(ReadBe(b, at + 8, 1));
    // Inode, name length, name, optional type and tag, rounded up to 8. A five-letter name with
    // ftype takes 8 + 1 + 5 + 1 + 2 = 17, so 24 bytes with the tag at 22; without ftype it takes
    // exactly 16.
    const std::size_t size = (8 + 1 + e.nameLength + (ftype ? 1 : 0) + 2 + 7) & ~std::size_t{7};
    if (e.nameLength == 0 || size > end - at || ReadBe(b, at + size - 2, 2) != at)
      return AddProblem(d.problems, XfsProblem::kBadEntry);
    e.name = NameText(b, at + 9, e.nameLength);
    e.fileType = ftype ? static_cast<std::uint8_t>(ReadBe(b, at + 9 + e.nameLength, 1)) : 0;
    e.offset = static_cast<std::uint32_t>(at);
    d.entries.push_back(std::move(e));
    at += size;
  }
}

void DecodeHashes(XfsDirBlock& d, std::span<const std::uint8_t> b, std::size_t at, std::size_t count) {
  for (std::size_t i = 0; i < count && at + 8 * i + 8 <= b.size(); ++i)
    d.hashes.push_back({static_cast<std::uint32_t>(ReadBe(b, at + 8 * i, 4)),
                        static_cast<std::uint32_t>(ReadBe(b, at + 8 * i + 4, 4))});
}

// The v5 header every directory block shares after its magic: CRC, own block, LSN, UUID, owner.
void CheckV5(XfsDirBlock& d, std::span<const std::uint8_t> b, const XfsVolume& v, std::uint64_t fsBlock,
             std::uint64_t owner, std::size_t crcOffset) {
  // The fields keep the same distances from the CRC in both layouts. With the CRC at 4 the block
  // number is at 8 and the owner at 40; with the CRC at 12 they are at 16 and 48.
  d.crcCheck = XfsCheckCrc(b, crcOffset, &d.crc, &d.computedCrc);
  d.blockNumber = ReadBe(b, crcOffset + 4, 8);
  d.lsn = ReadBe(b, crcOffset + 12, 8);
  for (std::size_t i = 0; i < 16; ++i) d.uuid[i] = static_cast<std::uint8_t>(ReadBe(b, crcOffset + 20 + i, 1));
  d.owner = ReadBe(b, crcOffset + 36, 8);
  if (d.crcCheck == CrcCheck::kDiffers) d.problems.push_back(XfsProblem::kCrcMismatch);
  const std::uint64_t linear = XfsLinearBlock(v, fsBlock);
  if (linear == UINT64_MAX || d.blockNumber != linear * v.SectorsPerBlock())
    d.problems.push_back(XfsProblem::kBadBlockNumber);
  if (d.owner != owner) d.problems.push_back(XfsProblem::kBadOwner);
  if (d.uuid != v.uuid) d.problems.push_back(XfsProblem::kBadUuid);
}

}  // namespace

XfsShortformDir DecodeXfsShortformDir(std::span<const std::uint8_t> b, const XfsVolume& v) {
  XfsShortformDir d;
  d.count = static_cast<std::uint8_t>(ReadBe(b, xfs::kSfCount));
  d.i8Count = static_cast<std::uint8_t>(ReadBe(b, xfs::kSfI8Count));
  // One nonzero i8Count widens the parent and every entry's number alike, so the entries start at
  // byte 10 instead of 6.
  const std::size_t number = d.i8Count != 0 ? 8 : 4;
  d.parent = ReadBe(b, xfs::kSfParent, number);
  std::size_t at = xfs::kSfParent + number;
  if (at > b.size()) d.problems.push_back(XfsProblem::kShort);
  const std::size_t type = v.ftype ? 1 : 0;
  for (std::size_t n = 0; n < d.count; ++n) {
    XfsDirEntry e;
    e.nameLength = static_cast<std::uint8_t>(ReadBe(b, at, 1));
    e.offset = static_cast<std::uint32_t>(ReadBe(b, at + 1, 2));
    // Entries are packed without alignment: "etc" with ftype and 4-byte numbers takes 3 + 3 + 1 +
    // 4 = 11 bytes. A wrong size would misplace all later entries, hence the break below.
    const std::size_t size = 3 + e.nameLength + type + number;
    if (e.nameLength == 0 || at + size > b.size()) {
      d.problems.push_back(XfsProblem::kBadEntry);
      break;
    }
    e.name = NameText(b, at + 3, e.nameLength);
    e.fileType = type ? static_cast<std::uint8_t>(ReadBe(b, at + 3 + e.nameLength, 1)) : 0;
    e.inode = ReadBe(b, at + 3 + e.nameLength + type, number);
    d.entries.push_back(std::move(e));
    at += size;
  }
  return d;
}

XfsDirBlock DecodeXfsDirBlock(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint64_t fsBlock,
                              std::uint64_t owner) {
  XfsDirBlock d;
  const std::uint32_t magic32 = static_cast<std::uint32_t>(ReadBe(b, 0, 4));
  const std::uint16_t magic16 = static_cast<std::uint16_t>(ReadBe(b, xfs::kDaMagic));
  // Only the magics of the volume's own version count, so a v4 block on a v5 volume stays
  // kUnknown. Leaves and nodes keep their magic at byte 8, after the sibling links, and are tried
  // after the 32-bit magics.
  if (magic32 == (v.v5 ? xfs::kDir3BlockMagic : xfs::kDir2BlockMagic))
    d.kind = XfsDirBlockKind::kBlock;
  else if (magic32 == (v.v5 ? xfs::kDir3DataMagic : xfs::kDir2DataMagic))
    d.kind = XfsDirBlockKind::kData;
  else if (magic32 == (v.v5 ? xfs::kDir3FreeMagic : xfs::kDir2FreeMagic))
    d.kind = XfsDirBlockKind::kFree;
  else if (magic16 == (v.v5 ? xfs::kDir3Leaf1Magic : xfs::kDir2Leaf1Magic))
    d.kind = XfsDirBlockKind::kLeaf1;
  else if (magic16 == (v.v5 ? xfs::kDir3LeafNMagic : xfs::kDir2LeafNMagic))
    d.kind = XfsDirBlockKind::kLeafN;
  else if (magic16 == (v.v5 ? xfs::kDa3NodeMagic : xfs::kDaNodeMagic))
    d.kind = XfsDirBlockKind::kNode;
  const bool longMagic =
      d.kind == XfsDirBlockKind::kBlock || d.kind == XfsDirBlockKind::kData || d.kind == XfsDirBlockKind::kFree;
  d.magic = longMagic || d.kind == XfsDirBlockKind::kUnknown ? magic32 : magic16;
  if (d.kind == XfsDirBlockKind::kUnknown) {
    d.problems.push_back(XfsProblem::kBadMagic);
    return d;
  }
  if (b.size() < (v.dirBlockSize != 0 ? v.dirBlockSize : 512u)) d.problems.push_back(XfsProblem::kShort);
  if (longMagic) {
    if (v.v5) CheckV5(d, b, v, fsBlock, owner, xfs::kDir3DataCrcOffset);
    // Free-space blocks hold no entries, so their header is all that is decoded.
    if (d.kind == XfsDirBlockKind::kFree) return d;
    const std::size_t header = v.v5 ? xfs::kDir3DataHeader : xfs::kDirDataHeader;
    for (std::size_t i = 0; i < d.bestFree.size(); ++i)
      d.bestFree[i] = static_cast<std::uint16_t>(ReadBe(b, (v.v5 ? 48 : 4) + 2 * i, 2));
    std::size_t end = b.size();
    if (d.kind == XfsDirBlockKind::kBlock) {
      // The single block ends in its hash leaf: count entries of 8 bytes, then count and stale.
      const std::uint64_t count = ReadBe(b, b.size() - xfs::kDirBlockTail, 4);
      d.count = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, UINT16_MAX));
      d.stale = static_cast<std::uint16_t>(std::min<std::uint64_t>(ReadBe(b, b.size() - 4, 4), UINT16_MAX));
      // The size test comes first because the subtraction after it would wrap on a smaller block.
      // A 4 KiB v5 block has room for (4096 - 64 - 8) / 8 = 503 hash entries.
      if (b.size() < header + xfs::kDirBlockTail || count > (b.size() - header - xfs::kDirBlockTail) / 8) {
        d.problems.push_back(XfsProblem::kBadTail);
        // With no believable tail the end of the entries is unknown; setting it to the header
        // makes DecodeEntries find none.
        end = header;
      } else {
        // The hash leaf is measured back from the tail: ten hashes in a 4 KiB block start at 4096
        // - 8 - 80 = 4008, where the entries must end.
        end = b.size() - xfs::kDirBlockTail - count * 8;
        DecodeHashes(d, b, end, count);
      }
    }
    DecodeEntries(d, b, header, end, v.ftype);
    return d;
  }
  d.forward = static_cast<std::uint32_t>(ReadBe(b, xfs::kDaForw));
  d.back = static_cast<std::uint32_t>(ReadBe(b, xfs::kDaBack));
  if (v.v5) CheckV5(d, b, v, fsBlock, owner, xfs::kDa3CrcOffset);
  const std::size_t info = v.v5 ? xfs::kDa3BlkInfo : xfs::kDaBlkInfo;
  d.count = static_cast<std::uint16_t>(ReadBe(b, info, 2));
  const std::size_t header = d.kind == XfsDirBlockKind::kNode ? (v.v5 ? xfs::kNode3Header : xfs::kNodeHeader)
                                                              : (v.v5 ? xfs::kLeaf3Header : xfs::kLeafHeader);
  // The same two bytes hold a node's level or a leaf's stale count.
  if (d.kind == XfsDirBlockKind::kNode) {
    d.level = static_cast<std::uint16_t>(ReadBe(b, info + 2, 2));
    if (d.level == 0 || d.level > xfs::kMaxDaLevels) d.problems.push_back(XfsProblem::kBadLevel);
  } else {
    d.stale = static_cast<std::uint16_t>(ReadBe(b, info + 2, 2));
  }
  const std::size_t room = b.size() > header ? (b.size() - header) / 8 : 0;
  if (d.count > room || d.stale > d.count) d.problems.push_back(XfsProblem::kBadCount);
  DecodeHashes(d, b, header, std::min<std::size_t>(d.count, room));
  return d;
}

XfsDirectory ReadXfsDirectory(DiskServices& disk, const XfsVolume& v, const XfsInode& inode) {
  XfsDirectory dir;
  if (inode.format == static_cast<std::uint8_t>(XfsForkFormat::kLocal)) {
    XfsShortformDir sf = DecodeXfsShortformDir(inode.local, v);
    dir.parent = sf.parent;
    dir.entries = std::move(sf.entries);
    dir.problems = std::move(sf.problems);
    return dir;
  }
  XfsFileMap map = ReadXfsFileMap(disk, v, inode);
  dir.problems = map.problems;
  // Guarantees at least one block per directory block; a step of 0 would keep the loop below from
  // advancing.
  if (!v.Valid() || v.dirBlockSize < v.blockSize) return dir;
  const std::uint64_t perDirBlock = v.dirBlockSize / v.blockSize;
  const std::uint64_t leafBlock = xfs::kDirLeafOffset / v.blockSize;
  // ReadXfsFileMap may return records out of order, while the binary search and the lastDone test
  // need them sorted.
  std::sort(map.extents.begin(), map.extents.end(),
            [](const XfsExtent& a, const XfsExtent& b) { return a.fileOffset < b.fileOffset; });
  // The file-system block that holds file block `block`, or kNullFsBlock in a hole.
  auto blockAt = [&](std::uint64_t block) {
    auto after = std::upper_bound(map.extents.begin(), map.extents.end(), block,
                                  [](std::uint64_t b, const XfsExtent& e) { return b < e.fileOffset; });
    // The candidate is the last record that starts at or before the block. If it covers file
    // blocks 0 to 3 from block 100, file block 2 gives 102 and file block 5 is a hole.
    if (after == map.extents.begin()) return xfs::kNullFsBlock;
    const XfsExtent& e = *(after - 1);
    return block < e.fileOffset + e.length ? e.startBlock + (block - e.fileOffset) : xfs::kNullFsBlock;
  };
  std::uint32_t read = 0;
  std::uint64_t lastDone = UINT64_MAX;
  std::vector<std::uint8_t> bytes, part;
  for (const XfsExtent& e : map.extents) {
    // Blocks an earlier record reached are not read again, so the walk is as long as the blocks read.
    std::uint64_t block = e.fileOffset - e.fileOffset % perDirBlock;
    // With 4 blocks per directory block, a record for file blocks 0 to 5 reads the ones at 0 and
    // 4. The next record, from 6, rounds down to 4 but is moved on to 8.
    if (lastDone != UINT64_MAX) block = std::max(block, lastDone + perDirBlock);
    // Entries lie below the leaf offset, which is file block 8388608 with 4 KiB blocks; hash
    // leaves and the free index above it are not read.
    for (; block < e.fileOffset + e.length && block < leafBlock; block += perDirBlock) {
      lastDone = block;
      if (read++ >= kMaxXfsDirBlocks) {
        AddProblem(dir.problems, XfsProblem::kTooMany);
        return dir;
      }
      bytes.clear();
      bool whole = true;
      // Its blocks may lie in different extents, so each is looked up on its own. A hole inside
      // counts as unreadable, and the whole directory block is skipped.
      for (std::uint64_t i = 0; i < perDirBlock && whole; ++i) {
        const std::uint64_t fsBlock = blockAt(block + i);
        whole = fsBlock != xfs::kNullFsBlock && ReadXfsBlocks(disk, v, fsBlock, 1, part) == kStatusOk;
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      if (!whole) {
        AddProblem(dir.problems, XfsProblem::kUnreadable);
        continue;
      }
      XfsDirBlock d = DecodeXfsDirBlock(bytes, v, blockAt(block), inode.number);
      for (XfsProblem p : d.problems) AddProblem(dir.problems, p);
      for (XfsDirEntry& entry : d.entries) {
        if (dir.entries.size() >= kMaxXfsDirEntries) {
          AddProblem(dir.problems, XfsProblem::kTooMany);
          return dir;
        }
        dir.entries.push_back(std::move(entry));
      }
    }
  }
  // Runs after all blocks are in, as ".." is an ordinary entry here; without one the parent stays
  // 0.
  for (const XfsDirEntry& entry : dir.entries)
    if (entry.name == "..") dir.parent = entry.inode;
  return dir;
}

}  // namespace glim2
