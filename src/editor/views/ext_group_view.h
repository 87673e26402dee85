// The block group descriptors of an ext volume, one row a group, with a
// selection that scrolls. Enter jumps to the first sector of the selected
// group's inode table.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/ext_volume.h"

namespace glim2 {

ViewEnd ExtGroupView(Program& program, const ExtVolume& volume);

}  // namespace glim2
