// The sector (and the one after it) as an ext superblock: its fields, the
// features by name, the checksum checked. Drawing it remembers the volume.
// Enter opens the inode view of the root directory, Ctrl-Enter the group
// descriptors.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd ExtSuperblockView(Program& program);

}  // namespace glim2
