/*
 * Describes a file's contents as extents in file order. XfsFileExtents chooses the source: a local
 * fork hands out its own bytes, a realtime file an empty list, and a mapped file is walked run by
 * run behind a cursor that fills gaps with zeros and trims overlaps until the inode's size is
 * covered. Damage found on that walk does not end it but is folded into the stop code.
 * ReadXfsSymlinkTarget gathers a link's target from the fork or from its blocks.
 * ReadXfsFileExtents sends symlinks through it and everything else through the block map.
 */
#include "fs/xfs_file_extents.h"

#include <algorithm>

#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

// A local fork's bytes, kept by the source itself so that it outlives the inode it came from.
class LocalBytes : public ExtentSource {
 public:
  // The size is the inode's and may exceed the bytes held; Next and Stop both rest on that
  // difference.
  LocalBytes(std::vector<std::uint8_t> bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
  // Gives a single extent, then false. Its span points into bytes_, so the extent must not be used
  // after this source is gone.
  bool Next(FileExtent& extent) override {
    if (given_ || bytes_.empty() || size_ == 0) return false;
    given_ = true;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes_.size(), size_));
    extent = {FileExtent::kBytes, 0, count, std::span<const std::uint8_t>(bytes_).first(count)};
    return true;
  }
  std::uint64_t Size() const override { return size_; }
  // Compares sizes only, so the answer is the same before and after Next.
  ExtentStop Stop() const override { return bytes_.size() < size_ ? ExtentStop::kBlockMapDamaged : ExtentStop::kNone; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_;
  bool given_ = false;
};

}  // namespace

std::unique_ptr<ExtentSource> XfsFileExtents(const XfsVolume& volume, const XfsInode& inode, const XfsFileMap& map) {
  if (inode.format == static_cast<std::uint8_t>(XfsForkFormat::kLocal))
    return std::make_unique<LocalBytes>(inode.local, inode.size);
  // With size 0 the loop below stops at its first run and no trailing zeros are added, so a device
  // node yields no extents.
  const std::uint64_t size = inode.format == static_cast<std::uint8_t>(XfsForkFormat::kDevice) ? 0 : inode.size;
  // A realtime file's records count blocks of another device: none of them lies in this volume.
  if (inode.IsRegular() && (inode.flags & xfs::kDiFlagRealtime))
    return std::make_unique<ExtentList>(std::vector<FileExtent>{}, size, ExtentStop::kRunOutsideVolume);
  bool damaged = !map.problems.empty();
  // The fork's order is the file's on a sound volume; a damaged one is put in order.
  std::vector<XfsExtent> runs = map.extents;
  // Stable, so of two records with the same offset the one first in the fork is placed first and
  // keeps its blocks; the later one is trimmed.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const XfsExtent& a, const XfsExtent& b) { return a.fileOffset < b.fileOffset; });
  std::vector<FileExtent> extents;
  const std::uint64_t block = volume.blockSize;
  std::uint64_t at = 0;  // the file's bytes given so far
  for (const XfsExtent& run : runs) {
    // Offsets up to 2^54 blocks: one past the size ends the file before its product can wrap.
    if (block == 0 || at >= size || run.fileOffset > size / block) break;
    const std::uint64_t start = run.fileOffset * block;
    // The end is held at UINT64_MAX, since a wrapped one would look as if it lay before the
    // cursor.
    const std::uint64_t end = start + std::min<std::uint64_t>(std::uint64_t{run.length} * block, UINT64_MAX - start);
    if (start >= size) break;
    if (end <= at) {
      damaged = true;  // blocks that a record before already gave
      continue;
    }
    if (start > at) extents.push_back({FileExtent::kZeros, 0, start - at});
    if (start < at) damaged = true;
    // Only the part past the cursor and within the size is given. With 4096-byte blocks, size
    // 10000 and the cursor at 4096, a run of 3 blocks from offset 0 gives from = 4096 and 10000 -
    // 4096 = 5904 bytes.
    const std::uint64_t from = std::max(start, at);
    const std::uint64_t bytes = std::min(end, size) - from;
    // A negative sector means the block has no place in the volume. Its bytes become zeros, so
    // that what follows keeps its offset in the file, and the map counts as damaged.
    const SectorNumber first = XfsFsBlockSector(volume, run.startBlock);
    if (run.unwritten || first < 0) {
      damaged = damaged || first < 0;
      extents.push_back({FileExtent::kZeros, 0, bytes});
    } else {
      // The sector moves on by the part trimmed from the run's head: 4096 bytes are 8 sectors of
      // 512.
      extents.push_back({FileExtent::kSectors, first + static_cast<SectorNumber>((from - start) / kSectorSize), bytes});
    }
    at = from + bytes;
  }
  // A hole at the end has no record of its own, so it is filled up to the size here.
  if (at < size) extents.push_back({FileExtent::kZeros, 0, size - at});
  return std::make_unique<ExtentList>(std::move(extents), size,
                                      damaged ? ExtentStop::kBlockMapDamaged : ExtentStop::kNone);
}

XfsSymlinkTarget ReadXfsSymlinkTarget(DiskServices& disk, const XfsVolume& v, const XfsInode& inode) {
  XfsSymlinkTarget target;
  if (inode.format == static_cast<std::uint8_t>(XfsForkFormat::kLocal)) {
    target.bytes = inode.local;
    if (target.bytes.size() < inode.size) target.problems.push_back(XfsProblem::kBadLocalSize);
    return target;
  }
  const XfsFileMap map = ReadXfsFileMap(disk, v, inode);
  target.problems = map.problems;
  // The size comes from the inode, so the limit also bounds how many blocks a damaged one can have
  // read.
  const std::uint64_t size = std::min<std::uint64_t>(inode.size, xfs::kMaxSymlinkLength);
  if (inode.size > xfs::kMaxSymlinkLength) target.problems.push_back(XfsProblem::kBadLocalSize);
  std::vector<std::uint8_t> block;
  // Blocks are joined in the map's order without looking at fileOffset; on v5 the offset in each
  // header reveals one out of place.
  for (const XfsExtent& e : map.extents)
    for (std::uint32_t i = 0; i < e.length && target.bytes.size() < size; ++i) {
      // One block at a time, as each v5 block has its own header to strip. A failed read keeps the
      // bytes gathered so far.
      if (ReadXfsBlocks(disk, v, e.startBlock + i, 1, block) != kStatusOk) {
        target.problems.push_back(XfsProblem::kUnreadable);
        return target;
      }
      std::size_t from = 0, count = block.size();
      // Header faults are only noted, and the block's bytes are still taken.
      if (v.v5) {
        const std::uint64_t linear = XfsLinearBlock(v, e.startBlock + i);
        if (ReadBe(block, 0, 4) != xfs::kSymlinkMagic) target.problems.push_back(XfsProblem::kBadMagic);
        if (XfsCheckCrc(block, xfs::kSlCrcOffset) == CrcCheck::kDiffers)
          target.problems.push_back(XfsProblem::kCrcMismatch);
        if (ReadBe(block, xfs::kSlOwner) != inode.number) target.problems.push_back(XfsProblem::kBadOwner);
        if (ReadBe(block, xfs::kSlBlkNo) != linear * v.SectorsPerBlock())
          target.problems.push_back(XfsProblem::kBadBlockNumber);
        if (ReadBe(block, xfs::kSlOffset) != target.bytes.size()) target.problems.push_back(XfsProblem::kBadEntry);
        from = xfs::kSymlinkHeader;
        // The header's byte count is cut to what the block holds after the header, so a wrong one
        // can't reach past the buffer.
        count = std::min<std::uint64_t>(ReadBe(block, xfs::kSlBytes), block.size() - from);
      }
      count = std::min<std::uint64_t>(count, size - target.bytes.size());
      target.bytes.insert(target.bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                          block.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
  // Reached when the map ran out of blocks, or the headers counted too few bytes, before the size
  // was met.
  if (target.bytes.size() < size) target.problems.push_back(XfsProblem::kBadLocalSize);
  return target;
}

// The target's own problems are dropped here; only a target shorter than the inode's size shows,
// as kBlockMapDamaged.
std::unique_ptr<ExtentSource> ReadXfsFileExtents(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode) {
  // A symlink's blocks carry headers on v5: the target is given as bytes.
  if (inode.IsSymlink())
    return std::make_unique<LocalBytes>(ReadXfsSymlinkTarget(disk, volume, inode).bytes, inode.size);
  return XfsFileExtents(volume, inode, ReadXfsFileMap(disk, volume, inode));
}

}  // namespace glim2
