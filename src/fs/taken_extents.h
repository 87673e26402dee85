// A deleted file's extents checked against its volume's record of what is in
// use (a cluster or block bitmap): the file's old places that another file
// holds now give that file's bytes, which the save then says.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "fs/file_extents.h"

namespace glim2 {

// Whether any of `count` drive sectors from `first` is in use now.
using SectorsInUse = std::function<bool(SectorNumber first, std::uint64_t count)>;

class TakenExtents : public ExtentSource {
 public:
  // `taken`: already known to be so, where the extents name no drive sectors
  // (a stream decompressed unit by unit).
  TakenExtents(std::unique_ptr<ExtentSource> extents, SectorsInUse inUse, bool taken = false)
      : extents_(std::move(extents)), inUse_(std::move(inUse)), taken_(taken) {}
  bool Next(FileExtent& extent) override {
    if (!extents_->Next(extent)) return false;
    if (!taken_ && extent.kind == FileExtent::kSectors && extent.bytes > 0)
      taken_ = inUse_(extent.sector, (extent.bytes + kSectorSize - 1) / kSectorSize);
    return true;
  }
  std::uint64_t Size() const override { return extents_->Size(); }
  std::uint64_t DataBytes() const override { return extents_->DataBytes(); }
  ExtentStop Stop() const override { return extents_->Stop(); }
  bool Contiguous() const override { return extents_->Contiguous(); }
  bool TakenByOthers() const override { return taken_ || extents_->TakenByOthers(); }

 private:
  std::unique_ptr<ExtentSource> extents_;
  SectorsInUse inUse_;
  bool taken_;
};

}  // namespace glim2
