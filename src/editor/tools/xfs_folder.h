// An XFS folder as the folder view, the path, the name search, the folder
// save and the owner question read every kind's: its entries with the size,
// times and kind of each entry's inode; and a file's extents for a save.
#pragma once
#include <cstdint>

#include "disk/disk_services.h"
#include "editor/tools/folder_reading.h"
#include "fs/folder_entry.h"
#include "fs/xfs_volume.h"

namespace glim2 {

FolderListing ListXfsFolder(DiskServices& disk, const XfsVolume& volume, std::uint64_t inode);
FileSource XfsFileSource(DiskServices& disk, const XfsVolume& volume, std::uint64_t inode);

}  // namespace glim2
