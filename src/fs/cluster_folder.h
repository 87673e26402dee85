// The folder reader of FAT12/16, FAT32 and exFAT: a whole folder read by its
// cluster chain (the root of FAT12/16 from its own area), its entries in the
// order they stand with their long names, the deleted ones included (FAT's
// E5h mark, exFAT's in-use bit clear), up to the end mark.
#pragma once
#include <cstdint>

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

}  // namespace glim2
