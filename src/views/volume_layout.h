// The FAT geometry a boot sector describes, and the two ways a cluster number
// becomes a place on the drive: the first sector of the cluster and its entry
// in the first FAT. All sector arithmetic is in the
// drive's width: 32-bit and wrapping below 2^31 sectors.
#pragma once
#include <cstdint>
#include <span>

#include "state/program.h"

namespace glim2 {

// "EXFAT   " at 03h: exFAT; "NT" at 03h: NTFS; else 16-bit sectors per FAT 0:
// FAT32; else FAT12/16.
VolumeKind ChooseVolumeKind(std::span<const std::uint8_t> bootSector);
// The layout of the boot sector at `sector` read as `kind` (FAT12/16, FAT32 or exFAT).
// `wide`: the drive has 64-bit sector numbers.
VolumeLayout LayoutOf(std::span<const std::uint8_t> bootSector, VolumeKind kind, SectorNumber sector,
                      bool wide = false);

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
// Recorded read of the entry's sector, the cursor on its first byte, the window
// on the cursor's line (at most 192), hex editing.
void MoveToFatEntry(Program& program, FatEntryPlace place);

}  // namespace glim2
