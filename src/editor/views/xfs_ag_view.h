// An XFS allocation group's headers after its superblock copy: the AGF
// (free space), the AGI (inodes) and the AGFL (the free list), their fields
// and v5 CRCs, and below them a list of the group's B+tree roots. Enter on
// a root or a pointer lists that block's records (".. (назад)" leads back),
// on an inode chunk opens its first inode; Ctrl-PgUp and Ctrl-PgDn show the
// previous and the next group, Shift-F5 asks for an inode. XfsAgView
// (xfs_walk.h) opens it.
#pragma once
#include <cstdint>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "editor/views/xfs_walk.h"
#include "fs/xfs_volume.h"

namespace glim2 {

ViewEnd RunXfsAgScreen(Program& program, const XfsVolume& volume, std::uint32_t ag, XfsNext& next);

}  // namespace glim2
