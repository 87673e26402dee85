// The folder reader of ext2/3/4: a folder inode's blocks read in order (a
// linear folder, or the leaves of an htree, whose index blocks hold no
// entries), or its inline data (the parent's number, then entries in i_block
// and in system.data); the entries in use, then those still readable in the
// gaps of each block. Size, times and kind come from each entry's inode.
#pragma once
#include <cstdint>

#include "disk/disk_services.h"
#include "fs/ext_volume.h"
#include "fs/folder_entry.h"

namespace glim2 {

constexpr std::uint32_t kExtRootInode = 2;

FolderListing ListExtFolder(DiskServices& disk, const ExtVolume& volume, std::uint32_t inode);

}  // namespace glim2
