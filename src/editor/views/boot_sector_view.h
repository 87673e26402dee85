// The sector as a FAT12/16, FAT32, NTFS or exFAT boot sector, field by field.
// Every FAT or exFAT reading of it (when the view opens, and on each Up,
// Down and Tab) records the VolumeLayout that the directory view and the
// cluster commands use; Enter jumps past the FATs (on exFAT to the root
// directory's cluster), Ctrl-Enter to the first FAT.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd BootSectorView(Program& program);

}  // namespace glim2
