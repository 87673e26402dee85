// The FAT geometry a boot sector describes, and the two ways a cluster number
// becomes a place on the drive: the first sector of the cluster and its entry
// in the first FAT. All sector arithmetic is in the
// drive's width: 32-bit and wrapping below 2^31 sectors.
#pragma once
#include <cstdint>
#include <span>

#include "base/sector.h"
#include "base/sector_number.h"

namespace glim2 {

enum VolumeKind : std::uint8_t { kNoVolume = 0, kFat1216 = 1, kFat32 = 2, kNtfs = 3, kExFat = 4 };

// The FAT geometry of the last FAT boot sector drawn; valid when bootSector >= 0.
struct VolumeLayout {
  std::uint8_t kind = kNoVolume;
  SectorNumber bootSector = -1;
  SectorNumber fatStart = -1;
  SectorNumber clusterBase = -1;
  SectorNumber fatEnd = -1;
  // Up to 2^25 on exFAT.
  std::uint32_t sectorsPerCluster = 0;
  bool wide = false;  // computed for a drive of 64-bit sector numbers
  // What FAT12 entries and the FAT table view need besides; 0 where unknown.
  bool fat12 = false;              // a FAT12/16 kind of fewer than 4085 clusters
  std::uint64_t fatSectors = 0;    // one copy of the FAT; 0: the whole area counts as one
  std::uint32_t clusterCount = 0;  // data clusters, numbered from 2; 0: no bound known

  bool Valid() const { return bootSector >= 0; }
};

// A FAT or exFAT volume whose boot sector was drawn: its layout, its last
// sector and where its root directory begins when that is a cluster.
struct DrawnVolume {
  VolumeLayout layout;
  SectorNumber lastSector = -1;
  std::uint32_t rootCluster = 0;
};

// "EXFAT   " at 03h: exFAT; "NT" at 03h: NTFS; else 16-bit sectors per FAT 0:
// FAT32; else FAT12/16.
VolumeKind ChooseVolumeKind(std::span<const std::uint8_t> bootSector);
// The layout of the boot sector at `sector` read as `kind` (FAT12/16, FAT32 or exFAT).
// `wide`: the drive has 64-bit sector numbers. Every count of the boot sector
// is in the volume's own sectors (512 to 4096 bytes) and becomes the drive's
// 512-byte sectors here.
VolumeLayout LayoutOf(std::span<const std::uint8_t> bootSector, VolumeKind kind, SectorNumber sector,
                      bool wide = false);

// What else a boot sector tells of its volume. Its size in the drive's
// sectors: exFAT's length or the FAT total of FatTotalSectors, both counted
// in the volume's own sectors.
std::uint64_t VolumeSectors(std::span<const std::uint8_t> bootSector);
// The 16-bit total, or the 32-bit one when that is 0, as the field stands.
std::uint32_t FatTotalSectors(std::span<const std::uint8_t> bootSector);
// The cluster where the root directory begins when the boot sector keeps
// one: exFAT's field, or FAT32's when read as `kind` FAT32; else 0.
std::uint32_t RootDirectoryCluster(std::span<const std::uint8_t> bootSector, VolumeKind kind);
// The volume of `layout`, recorded from `bootSector`, with its extent and root cluster.
DrawnVolume DrawnVolumeOf(const VolumeLayout& layout, std::span<const std::uint8_t> bootSector);

// clusterBase + N x sectorsPerCluster.
SectorNumber ClusterFirstSector(const VolumeLayout& layout, std::uint32_t cluster);

struct FatEntryPlace {
  std::int64_t sector;  // unwrapped, so a caller can test it against fatEnd
  std::uint16_t byte;   // 0 to 511
};
// 12, 16 or 32: the bits of one FAT entry (exFAT's are 32 bits).
std::uint8_t FatEntryBits(const VolumeLayout& layout);
// The entry of cluster N begins N x bits / 8 bytes (rounded down) into the first FAT.
FatEntryPlace FatEntryOf(const VolumeLayout& layout, std::uint32_t cluster);

}  // namespace glim2
