// The extents of an XFS file from its data fork's map: the records as drive
// sectors in file order, holes and unwritten records as zeros, a local fork
// (a symlink's target, a short-form folder) as the bytes it holds, all cut
// to the inode's size. A symlink is its target, without the headers of its
// blocks; a directory is its data blocks as they are, up to its size.
#pragma once
#include <memory>

#include "fs/file_extents.h"
#include "fs/xfs_bmap.h"

namespace glim2 {

// A symlink's target: the local fork's bytes, or those of its blocks
// without their v5 headers; what is wrong with it as codes.
struct XfsSymlinkTarget {
  std::vector<std::uint8_t> bytes;
  std::vector<XfsProblem> problems;
};
XfsSymlinkTarget ReadXfsSymlinkTarget(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode);

// The file's extents; a map with problems, records that overlap or a local
// fork shorter than the size end, after all they kept, with kBlockMapDamaged;
// a realtime file, whose blocks are on another device, gives none and kRunOutsideVolume.
std::unique_ptr<ExtentSource> XfsFileExtents(const XfsVolume& volume, const XfsInode& inode, const XfsFileMap& map);
// The same, the map read for `inode` through the disk services.
std::unique_ptr<ExtentSource> ReadXfsFileExtents(DiskServices& disk, const XfsVolume& volume, const XfsInode& inode);

}  // namespace glim2
