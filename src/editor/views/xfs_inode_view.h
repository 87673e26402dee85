// An XFS inode: its core, then its data fork as a list with a selection
// (the extent records, the block map B+tree's root and its blocks, or the
// local data: a short-form folder's entries, a symlink's target) and, for a
// folder in blocks, its entries. Enter on an extent goes to its first
// sector (a folder's opens the directory block view), on a B+tree pointer
// lists that block, on a folder entry opens its inode. Ctrl-PgUp and
// Ctrl-PgDn show the previous and next inode, Shift-F5 asks for one; F2
// saves the file (editor/tools/file_save.h). XfsInodeView (xfs_walk.h) opens it.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "editor/views/xfs_walk.h"
#include "fs/xfs_volume.h"

namespace glim2 {

// The inode view of `number`, F2 offering `name` (the folder entry's, or ""
// for "inode-N"); where a key asks for another XFS view, it ends and names
// that view in `next`.
ViewEnd RunXfsInodeScreen(Program& program, const XfsVolume& volume, std::uint64_t number, const std::string& name,
                          XfsNext& next);

// F9 then "i": the first inode that begins in the current sector of the
// remembered XFS volume that holds it; else the bell, and the view stays shut.
ViewEnd XfsInodeViewOfSector(Program& program);

}  // namespace glim2
