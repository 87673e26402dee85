// The extents of an ext file from its decoded block map: the runs as drive
// sectors, holes and unwritten runs as zeros, inline data as it stands in
// the inode (i_block, then the system.data attribute kept in the inode's
// extra space), all cut to the inode's size. A directory is its blocks as
// they are.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fs/ext_extents.h"
#include "fs/file_extents.h"

namespace glim2 {

// The file's extents; a map with problems ends, after all it kept, with kBlockMapDamaged.
std::unique_ptr<ExtentSource> ExtFileExtents(const ExtVolume& volume, const ExtInode& inode, ExtFileMap map,
                                             std::vector<std::uint8_t> inlineTail);
// The same, the map and the attribute read for `inode` through the disk services.
std::unique_ptr<ExtentSource> ReadExtFileExtents(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode);

}  // namespace glim2
