// The exFAT allocation bitmap, which alone tells which clusters are in use
// (a file without a FAT chain leaves its FAT entries 0): found through the
// root directory's bitmap entry and read a sector at a time.
#pragma once
#include <cstdint>
#include <optional>

#include "base/sector.h"
#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/volume_layout.h"

namespace glim2 {

class ExFatBitmap {
 public:
  // The first bitmap named in the first cluster of the root directory.
  ExFatBitmap(DiskServices& disk, SectorNumber driveSectors, const DrawnVolume& volume);
  bool Found() const { return firstCluster_ != 0; }
  // Whether `cluster` is marked in use; none when that cannot be read. The
  // bitmap's clusters are taken one after another, as formatting lays them.
  std::optional<bool> InUse(std::uint32_t cluster);

 private:
  DiskServices& disk_;
  SectorNumber driveSectors_;
  VolumeLayout layout_;
  std::uint32_t firstCluster_ = 0;
  std::uint64_t length_ = 0;  // bytes
  Sector sector_{};
  std::int64_t sectorIndex_ = -1;  // of the bitmap's sectors, the one in sector_
};

}  // namespace glim2
