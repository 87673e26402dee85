// The readers of a file's extents and the long-name and exFAT entry-set
// decoders on any bytes: nothing may crash or read outside what it was
// given, the extents never give more than the file's size, and they end.
// Input: kind (1), sectors per cluster as a power of two (1), cluster count
// (4), first cluster (4), size (4), valid size (4), flags (1: bit 0 folder,
// 1 NoFatChain, 2 deleted), then the drive: sector 0 the first FAT, sector 1
// the root directory of an exFAT volume, clusters from sector 2 on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "disk/memory_disk.h"
#include "fs/cluster_file.h"
#include "fs/exfat_entry_sets.h"
#include "fs/long_names.h"

namespace {

using namespace glim2;

constexpr std::size_t kHeader = 1 + 1 + 4 + 4 + 4 + 4 + 1;
constexpr std::int64_t kDriveSectors = 32;

std::uint32_t U32At(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const std::uint8_t* drive = data + kHeader;
  const std::size_t driveBytes = size - kHeader;
  const std::span<const std::uint8_t> bytes(drive, driveBytes);
  LongNamesOf(bytes.subspan(0, std::min<std::size_t>(driveBytes, 512)),
              bytes.subspan(std::min<std::size_t>(driveBytes, 512)));
  ExFatEntrySets(bytes, static_cast<int>(driveBytes / 32));

  MemoryDisk disk(kDriveSectors);
  std::memcpy(disk.bytes.data(), drive, std::min(driveBytes, disk.bytes.size()));
  DrawnVolume volume;
  VolumeLayout& layout = volume.layout;
  layout.kind = data[0] % 2 ? kExFat : data[0] % 4 == 0 ? kFat1216 : kFat32;
  layout.fat12 = data[0] & 4;
  layout.bootSector = 0;
  layout.fatStart = 0;
  layout.fatSectors = 1;
  layout.fatEnd = 1;
  layout.sectorsPerCluster = 1u << (data[1] % 4);
  layout.clusterBase = 2 - 2 * static_cast<std::int64_t>(layout.sectorsPerCluster);
  layout.clusterCount = U32At(data + 2);
  volume.rootCluster = (data[0] & 8) ? 0 : 2;
  ClusterFile file{.firstCluster = U32At(data + 6),
                   .size = U32At(data + 10),
                   .validSize = U32At(data + 14),
                   .folder = (data[18] & 1) != 0,
                   .noFatChain = (data[18] & 2) != 0,
                   .deleted = (data[18] & 4) != 0};
  std::unique_ptr<ExtentSource> extents = ClusterFileExtents(disk, kDriveSectors, volume, file);
  std::uint64_t total = 0;
  FileExtent extent;
  // No more extents than FAT12 entries the drive holds, and a hole: a chain
  // that comes back to a cluster stops there.
  for (std::int64_t n = 0; extents->Next(extent); ++n) {
    total += extent.bytes;
    if (n > kDriveSectors * 512 * 8 / 12 + 1) __builtin_trap();
  }
  if (total > extents->Size()) __builtin_trap();
  return 0;
}
