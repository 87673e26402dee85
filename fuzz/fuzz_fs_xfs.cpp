// Any bytes as each XFS structure on its own: a superblock, the AG headers
// and B+tree blocks,
// an inode (with its block map B+tree and folder blocks read from the same
// bytes as a small volume), a block map block, a directory block and a
// short-form folder. Nothing may crash, hang or read outside its bytes;
// every extent kept lies inside the volume, every entry inside its block,
// a file's extents give its size or say why not, and the texts for the
// screen show as they are.
// Input: byte 0 picks the volume (bit 0: v5, bits 1-2: the directory block
// log); the rest is the structure's bytes and the volume's first sectors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console_text.h"
#include "disk/memory_disk.h"
#include "fs/xfs_ag_btree.h"
#include "fs/xfs_ag_headers.h"
#include "fs/xfs_directory.h"
#include "fs/xfs_file_extents.h"

namespace {

using namespace glim2;

constexpr std::int64_t kDriveSectors = 128;  // 64 blocks of 1 KiB: four AGs of 16

// A sound volume of 1 KiB blocks over the drive; v5 with inodes of 512 bytes, v4 of 256.
XfsVolume SmallVolume(bool v5, unsigned dirLog) {
  XfsVolume v;
  v.firstSector = 0;
  v.lastSector = kDriveSectors - 1;
  v.blockSize = 1024;
  v.sectorSize = 512;
  v.dataBlocks = 64;
  v.agBlocks = 16;
  v.agCount = 4;
  v.agBlockLog = 4;
  v.inodeSize = v5 ? 512 : 256;
  v.inodesPerBlockLog = v5 ? 1 : 2;
  v.dirBlockSize = 1024u << dirLog;
  v.v5 = v5;
  v.ftype = true;
  v.bigtime = v5;
  return v;
}

void CheckEntries(const std::vector<XfsDirEntry>& entries) {
  for (const XfsDirEntry& e : entries)
    if (e.nameLength == 0 || e.name.size() != e.nameLength || !fuzz::Shows(e.name)) std::abort();
}

void CheckFile(const XfsVolume& v, const XfsInode& inode, DiskServices& disk) {
  const XfsFileMap map = ReadXfsFileMap(disk, v, inode);
  if (map.extents.size() > kMaxXfsFileExtents) std::abort();
  for (const XfsExtent& e : map.extents)
    if (!XfsExtentSound(e, v)) std::abort();
  std::unique_ptr<ExtentSource> source = XfsFileExtents(v, inode, map);
  std::uint64_t given = 0;
  for (FileExtent e; source->Next(e);) {
    if (e.bytes == 0 || e.bytes > source->Size() - given) std::abort();
    if (e.kind == FileExtent::kBytes && e.literal.size() != e.bytes) std::abort();
    if (e.kind == FileExtent::kSectors &&
        (e.sector < v.firstSector || e.sector + static_cast<SectorNumber>((e.bytes - 1) / 512) > v.lastSector))
      std::abort();
    given += e.bytes;
  }
  if (given != source->Size() && source->Stop() == ExtentStop::kNone) std::abort();
  if (ReadXfsSymlinkTarget(disk, v, inode).bytes.size() > std::max<std::uint64_t>(1024, inode.local.size()))
    std::abort();
  const XfsDirectory dir = ReadXfsDirectory(disk, v, inode);
  if (dir.entries.size() > kMaxXfsDirEntries) std::abort();
  CheckEntries(dir.entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const XfsVolume v = SmallVolume(data[0] & 1, (data[0] >> 1) & 3);
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  LooksLikeXfsSuperblock(bytes);
  const XfsSuperblock s = DecodeXfsSuperblock(bytes);
  if (!fuzz::Shows(s.label) || s.label.size() > 12 || s.uuid.size() != 36) std::abort();
  if (XfsFeatureNames(s).size() > 1 + 12 + 5 * 32) std::abort();
  const XfsVolume own = XfsVolumeOf(s, 0);
  if (own.Valid() && (own.blockSize < 512 || own.blockSize > 65536 || own.dirBlockSize > 65536)) std::abort();

  const XfsAgf agf = DecodeXfsAgf(bytes, v, 1);
  const XfsAgfl agfl = DecodeXfsAgfl(bytes, v, 1);
  DecodeXfsAgi(bytes, v, 1);
  if (agfl.slots.size() > 128 || XfsFreeListBlocks(agfl, agf).size() > agfl.slots.size()) std::abort();

  for (XfsAgTree tree : {XfsAgTree::kByBlock, XfsAgTree::kBySize, XfsAgTree::kInodes, XfsAgTree::kFreeInodes}) {
    const XfsAgBtreeBlock block = DecodeXfsAgBtreeBlock(bytes, v, tree, 1, 3);
    if (block.freeExtents.size() + block.chunks.size() + block.pointers.size() > bytes.size() / 8 + 1) std::abort();
  }
  const XfsBmapBlock bmap = DecodeXfsBmapBlock(bytes, v, 3, 0);
  if (bmap.extents.size() + bmap.pointers.size() > bytes.size() / 16 + 1) std::abort();
  const XfsDirBlock dirBlock = DecodeXfsDirBlock(bytes, v, 3, 0);
  CheckEntries(dirBlock.entries);
  for (const XfsDirEntry& e : dirBlock.entries)
    if (std::size_t{e.offset} + 9 + e.nameLength > bytes.size()) std::abort();
  if (dirBlock.hashes.size() > bytes.size() / 8) std::abort();
  CheckEntries(DecodeXfsShortformDir(bytes, v).entries);

  // The bytes as the inode at the start of the volume, whose blocks the same bytes hold.
  MemoryDisk disk(kDriveSectors);
  std::memcpy(disk.bytes.data(), bytes.data(), std::min(bytes.size(), disk.bytes.size()));
  const XfsInode inode = DecodeXfsInode(bytes, v, 0);
  if (inode.extents.size() > v.inodeSize / 16 || inode.local.size() > v.inodeSize) std::abort();
  CheckFile(v, inode, disk);
  // The same bytes as AG 0 with a tree's root in its third block.
  for (XfsAgTree tree : {XfsAgTree::kByBlock, XfsAgTree::kInodes}) {
    const XfsAgTreeRecords records = ReadXfsAgTree(disk, v, tree, 0, 3, 1 + data[0] % 4);
    if (records.freeExtents.size() + records.chunks.size() > v.agBlocks * 1024u / 8) std::abort();
  }
  return 0;
}
