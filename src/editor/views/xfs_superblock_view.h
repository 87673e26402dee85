// The sector as an XFS superblock (read whole by the sector size it gives):
// its geometry, counts, UUID, label, the version and features by name, the
// v5 CRC checked. Drawing it remembers the volume. Enter opens the root
// inode, Ctrl-Enter allocation group 0's headers, Shift-F5 any inode.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd XfsSuperblockView(Program& program);

}  // namespace glim2
