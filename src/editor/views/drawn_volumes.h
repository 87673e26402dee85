// The volumes whose boot sectors were drawn in this run. Cluster numbers mean
// something only inside their own volume, so the cluster commands and the
// directory view read them in the volume that holds the current sector (from
// its boot sector to its last sector), and in the one drawn last when no
// remembered volume holds it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "editor/program.h"
#include "fs/ntfs_mft.h"

namespace glim2 {

// Remembers the layout just recorded from `bootSector` with its volume's
// extent; a boot sector drawn again replaces what was remembered of it.
void RememberDrawnVolume(Program& program, std::span<const std::uint8_t> bootSector);
// The same for an NTFS boot sector at the current sector, which records no
// layout: its volume is only remembered.
void RememberNtfsVolume(Program& program, std::span<const std::uint8_t> bootSector);

// The volume drawn latest among those that hold `sector`; else the layout
// drawn last (not valid when no FAT boot sector was drawn).
DrawnVolume VolumeAt(const Program& program, SectorNumber sector);

// The NTFS volume that holds `sector`, as the drive holds it; none when the
// volume that holds it is no NTFS volume, or none does.
std::optional<NtfsPlace> NtfsPlaceAt(const Program& program, SectorNumber sector);

// The first sector of a directory entry's cluster. Cluster 0 in a directory
// entry (the ".." of a first-level folder) means the root directory: the
// sector after the FATs on FAT12/16, its first cluster on the others.
SectorNumber EntryFirstSector(const DrawnVolume& volume, std::uint32_t cluster, bool directory);

// Remembers an ext volume whose superblock was drawn; drawn again, it
// replaces what was remembered of it.
void RememberExtVolume(Program& program, const ExtVolume& volume);
// The ext volume drawn latest among those that hold `sector`, or none.
const ExtVolume* ExtVolumeAt(const Program& program, SectorNumber sector);

}  // namespace glim2
