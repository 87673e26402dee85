// An ext inode: its fields, then its blocks as a list with a selection (the
// extent tree's nodes, the block map's slots, or the inline data). Enter on
// an extent or a block jumps to its first sector, on an index node or an
// indirect block lists that block, on a directory's block opens the
// directory view of it. Ctrl-PgUp and Ctrl-PgDn show the previous and next
// inode, Shift-F5 asks for one.
#pragma once
#include <cstdint>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/ext_volume.h"

namespace glim2 {

ViewEnd ExtInodeView(Program& program, const ExtVolume& volume, std::uint32_t number);

// F9 "9": the first inode of the current sector when it lies in an inode
// table of the remembered ext volume that holds it; else the view stays shut.
ViewEnd ExtInodeViewOfSector(Program& program);

}  // namespace glim2
