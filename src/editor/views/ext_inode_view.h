// An ext inode: its fields, then its blocks as a list with a selection (the
// extent tree's nodes, the block map's slots, the inline data, or a folder
// kept inline as its entries). Enter on an extent or a block jumps to its
// first sector, on an index node or an indirect block lists that block, on a
// directory's block opens the directory view of it, on an inline folder's
// entry opens that entry's inode view. Ctrl-PgUp and Ctrl-PgDn show the previous and next
// inode, Shift-F5 asks for one; F2 saves the file's contents to a host file
// (editor/tools/file_save.h). ExtInodeView (ext_walk.h) opens it.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"
#include "editor/views/ext_walk.h"
#include "editor/views/view_end.h"
#include "fs/ext_volume.h"

namespace glim2 {

// The inode view of `number`, F2 offering `name` (the directory entry's, or
// "" for "inode-N"); where Enter asks for another ext view, it ends and names
// that view in `next` (ext_walk.h opens it).
ViewEnd RunExtInodeScreen(Program& program, const ExtVolume& volume, std::uint32_t number, const std::string& name,
                          ExtNext& next);

// F9 "9": the first inode of the current sector when it lies in an inode
// table of the remembered ext volume that holds it; else the view stays shut.
ViewEnd ExtInodeViewOfSector(Program& program);

}  // namespace glim2
