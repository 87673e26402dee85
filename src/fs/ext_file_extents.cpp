#include "fs/ext_file_extents.h"

#include <algorithm>

#include "fs/ext_fields.h"
#include "fs/ext_inline_data.h"

namespace glim2 {
namespace {

class ExtExtents : public ExtentSource {
 public:
  // Moving map.extents leaves map.problems as it was, so damaged_ can still be taken from it.
  ExtExtents(const ExtVolume& volume, ExtInode inode, ExtFileMap map, std::vector<std::uint8_t> tail)
      : volume_(volume), inode_(std::move(inode)), runs_(std::move(map.extents)), tail_(std::move(tail)),
        damaged_(!map.problems.empty()) {
    // With size 0, Next ends at its first call.
    size_ = inode_.blocksKind == ExtBlocksKind::kNone ? 0 : inode_.size;
    // The tree's order is the logical one on a sound volume; a damaged one is put in order.
    std::stable_sort(runs_.begin(), runs_.end(),
                     [](const ExtFileExtent& a, const ExtFileExtent& b) { return a.logical < b.logical; });
  }

  bool Next(FileExtent& extent) override {
    if (at_ >= size_) return false;
    if (inode_.blocksKind == ExtBlocksKind::kInlineData || inode_.blocksKind == ExtBlocksKind::kFastSymlink)
      return NextInline(extent);
    const std::uint64_t block = volume_.blockSize;
    while (next_ < runs_.size()) {
      const ExtFileExtent& run = runs_[next_];
      const std::uint64_t start = run.logical * block, end = start + run.length * block;
      if (start >= size_) break;
      if (end <= at_) {
        // Blocks that a run before already gave.
        damaged_ = true;
        ++next_;
        continue;
      }
      if (start > at_) {
        extent = {FileExtent::kZeros, 0, start - at_};
      } else {
        const std::uint64_t bytes = std::min(end, size_) - at_;
        const SectorNumber first = ExtBlockSector(volume_, run.physical);
        if (start < at_ || first < 0) damaged_ = true;
        extent = run.unwritten || first < 0
                     ? FileExtent{FileExtent::kZeros, 0, bytes}
                     : FileExtent{FileExtent::kSectors, first + static_cast<SectorNumber>((at_ - start) / kSectorSize), bytes};
        ++next_;
      }
      at_ += extent.bytes;
      return true;
    }
    extent = {FileExtent::kZeros, 0, size_ - at_};
    at_ = size_;
    return true;
  }
  std::uint64_t Size() const override { return size_; }
  std::uint64_t DataBytes() const override {
    if (inode_.blocksKind == ExtBlocksKind::kInlineData || inode_.blocksKind == ExtBlocksKind::kFastSymlink)
      return size_;
    // Blocks in 64 bits: a damaged map's lengths are bounded by the volume, not by the size.
    const unsigned __int128 block = volume_.blockSize;
    unsigned __int128 bytes = 0;
    for (const ExtFileExtent& run : runs_) {
      const unsigned __int128 start = run.logical * block, end = start + run.length * block;
      if (!run.unwritten && start < size_) bytes += std::min<unsigned __int128>(end, size_) - start;
    }
    return static_cast<std::uint64_t>(std::min<unsigned __int128>(bytes, size_));
  }
  ExtentStop Stop() const override { return damaged_ ? ExtentStop::kBlockMapDamaged : ExtentStop::kNone; }

 private:
  // i_block's bytes, then the attribute's; a size past both is damage.
  bool NextInline(FileExtent& extent) {
    // Each call takes the next part. An inline file of 100 bytes gives 60 from i_block, then 40
    // from the attribute; if that holds only 30, the third call finds no part and reports damage.
    // A fast link has the first part only.
    const std::span<const std::uint8_t> from = inlinePart_ == 0 ? std::span<const std::uint8_t>(inode_.iBlock)
                                               : inlinePart_ == 1 && inode_.blocksKind == ExtBlocksKind::kInlineData
                                                   ? std::span<const std::uint8_t>(tail_)
                                                   : std::span<const std::uint8_t>();
    ++inlinePart_;
    if (from.empty()) {
      damaged_ = true;
      return false;
    }
    const std::uint64_t bytes = std::min<std::uint64_t>(from.size(), size_ - at_);
    extent = {FileExtent::kBytes, 0, bytes, from.first(static_cast<std::size_t>(bytes))};
    at_ += bytes;
    return true;
  }

  // Volume and inode are copies, so the caller's may go away. The spans NextInline takes point
  // into inode_ and tail_, and so hold only while this object lives.
  const ExtVolume volume_;
  const ExtInode inode_;
  std::vector<ExtFileExtent> runs_;
  const std::vector<std::uint8_t> tail_;
  // Once true it stays true, and later Next calls may still set it: Stop is final only after Next
  // has returned false.
  bool damaged_;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;  // the file's bytes given so far
  std::size_t next_ = 0;  // the run that comes next
  int inlinePart_ = 0;
};

}  // namespace

std::unique_ptr<ExtentSource> ExtFileExtents(const ExtVolume& volume, const ExtInode& inode, ExtFileMap map,
                                             std::vector<std::uint8_t> inlineTail) {
  return std::make_unique<ExtExtents>(volume, inode, std::move(map), std::move(inlineTail));
}

std::unique_ptr<ExtentSource> ReadExtFileExtents(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode) {
  // An attribute that cannot be read leaves the file short of its size, which the save then tells.
  return ExtFileExtents(volume, inode, ReadExtFileMap(disk, volume, inode), ReadExtInlineTail(disk, volume, inode));
}

}  // namespace glim2
