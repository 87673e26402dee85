// Which blocks of an ext volume are in use now, by the block bitmap of their
// group; what a deleted inode's blocks are checked against.
#pragma once
#include "disk/disk_services.h"
#include "fs/ext_volume.h"
#include "fs/taken_extents.h"

namespace glim2 {

// True when a bitmap marks any block of the sectors in use; a group whose
// bitmap is not initialized, or cannot be read, marks none.
SectorsInUse ExtBlocksInUse(DiskServices& disk, const ExtVolume& volume);

}  // namespace glim2
