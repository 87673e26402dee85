// The FAT-shaped view of the volume registry: the cluster commands and the
// FAT directory views read a cluster number in the boot-sector volume (FAT,
// exFAT or NTFS) that holds the current sector, from its boot sector to its
// last sector, and in the FAT or exFAT volume drawn last when no remembered
// one holds it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "editor/program.h"
#include "fs/ntfs_mft.h"

namespace glim2 {

// Remembers the volume of the FAT or exFAT boot sector `bootSector` read as
// `layout` and makes that layout the one drawn last.
void RememberDrawnVolume(Program& program, const VolumeLayout& layout, std::span<const std::uint8_t> bootSector);
// The same for an NTFS boot sector at the current sector: its volume is only
// remembered, the FAT layout drawn last stays.
void RememberNtfsVolume(Program& program, std::span<const std::uint8_t> bootSector);

// `layout` stands as the one drawn last, no volume remembered with it: what
// the cluster commands read where no remembered volume holds the sector.
void ShowLayoutAlone(Program& program, const VolumeLayout& layout);

// The layout of the FAT or exFAT boot sector drawn last (not valid before any).
VolumeLayout ShownLayout(const Program& program);

// The volume drawn latest among those that hold `sector`; else the layout
// drawn last (not valid when no FAT boot sector was drawn). An NTFS volume's
// clusters count from its boot sector.
DrawnVolume VolumeAt(const Program& program, SectorNumber sector);

// The NTFS volume that holds `sector`, as the drive holds it; none when the
// volume that holds it is no NTFS volume, or none does.
std::optional<NtfsPlace> NtfsPlaceAt(const Program& program, SectorNumber sector);

// The first sector of a directory entry's cluster. Cluster 0 in a directory
// entry (the ".." of a first-level folder) means the root directory: the
// sector after the FATs on FAT12/16, its first cluster on the others.
SectorNumber EntryFirstSector(const DrawnVolume& volume, std::uint32_t cluster, bool directory);

}  // namespace glim2
