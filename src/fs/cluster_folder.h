// The folder reader of FAT12/16, FAT32 and exFAT: a whole folder read by its
// cluster chain (the root of FAT12/16 from its own area), its entries in the
// order they stand with their long names, the deleted ones included (FAT's
// E5h mark, exFAT's in-use bit clear), up to the end mark.
#pragma once
#include <cstdint>
#include <span>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/folder_entry.h"
#include "fs/volume_layout.h"

namespace glim2 {

// The root folder of `volume` as an entry to list.
FolderEntry ClusterRootEntry(const DrawnVolume& volume);
// The entries of `folder` (a folder entry of the volume, or its root).
FolderListing ListClusterFolder(DiskServices& disk, SectorNumber driveSectors, const DrawnVolume& volume,
                                const FolderEntry& folder);

// Whether a sector reads as a run of directory entries of FAT (short and long
// entries, deleted ones, up to the end mark) or of exFAT (entries of the
// types a folder holds), beginning with one that is not the end mark.
bool LooksLikeClusterFolderSector(std::span<const std::uint8_t> sector, bool exFat);

}  // namespace glim2
