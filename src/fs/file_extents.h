// A file's contents as the places on the drive that hold them, in order: runs
// of drive sectors, runs of zeros (holes, or what lies past the data written)
// and bytes kept in a record itself. A reader of each file system yields them
// from a directory entry, a record or an inode; one writer copies them out.
#pragma once
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/sector_number.h"

namespace glim2 {

struct FileExtent {
  enum Kind : std::uint8_t { kSectors, kZeros, kBytes } kind = kSectors;
  SectorNumber sector = 0;  // the first drive sector of kSectors
  std::uint64_t bytes = 0;  // what the extent gives of the file
  std::span<const std::uint8_t> literal = {};  // kBytes: the bytes themselves
};

// Why a file's extents end before its size.
enum class ExtentStop : std::uint8_t {
  kNone,              // whole
  kChainEnds,         // the end mark, or no first cluster, before the size
  kLoop,              // the chain comes back to a cluster it has passed
  kFreeCluster,       // the chain reaches a cluster marked free
  kBadCluster,        // ... one marked bad
  kReservedCluster,   // ... one of the reserved values
  kOutsideVolume,     // a cluster past the last one of the volume
  kFatUnreadable,     // the FAT sector that goes on could not be read
  kRunsEnd,           // NTFS: the data runs end (or break off) before the size
  kRunOutsideVolume,  // ... a run's clusters lie past the volume or the drive
  kRunNegativeLcn,    // ... the runs stop at one whose LCN falls below 0, before the volume
  kBlockMapDamaged,   // an ext file's map lost runs: what it kept was saved, the gaps as zeros
  kUnitUnreadable,    // a compressed NTFS stream's unit could not be read
  kUnitNotDecompressed,  // ... or its data breaks the format
};

// The extents of one file, taken one at a time so that a file of any size or
// fragmentation costs the same memory.
class ExtentSource {
 public:
  virtual ~ExtentSource() = default;
  // The next extent; false at the end, which Stop() then names.
  virtual bool Next(FileExtent& extent) = 0;
  // The size the file's entry gives.
  virtual std::uint64_t Size() const = 0;
  // Of that, the bytes the extents may give as data, known before they are
  // taken: holes, unwritten runs and what lies past the data written give
  // none. At most Size().
  virtual std::uint64_t DataBytes() const { return Size(); }
  virtual ExtentStop Stop() const { return ExtentStop::kNone; }
  // A deleted file's clusters taken one after another for its size, as no
  // chain tells them any more; and whether some of them are now another
  // file's (known once the extents have been taken).
  virtual bool Contiguous() const { return false; }
  virtual bool TakenByOthers() const { return false; }
};

// A list of extents made beforehand (a record's data runs, an inode's extent tree).
class ExtentList : public ExtentSource {
 public:
  ExtentList(std::vector<FileExtent> extents, std::uint64_t size, ExtentStop stop = ExtentStop::kNone)
      : extents_(std::move(extents)), size_(size), stop_(stop) {}
  bool Next(FileExtent& extent) override {
    if (next_ >= extents_.size()) return false;
    extent = extents_[next_++];
    return true;
  }
  std::uint64_t Size() const override { return size_; }
  std::uint64_t DataBytes() const override {
    std::uint64_t bytes = 0;
    for (const FileExtent& e : extents_)
      if (e.kind != FileExtent::kZeros) bytes += std::min(e.bytes, size_ - bytes);
    return bytes;
  }
  ExtentStop Stop() const override { return stop_; }

 private:
  std::vector<FileExtent> extents_;
  std::size_t next_ = 0;
  std::uint64_t size_;
  ExtentStop stop_;
};

}  // namespace glim2
