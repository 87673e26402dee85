// The sector as a FAT12/16, FAT32 or NTFS boot sector, field by field. Every
// FAT drawing records the VolumeLayout that the directory view and the cluster
// commands use; Enter jumps past the FATs, Ctrl-Enter to the first FAT.
#pragma once
#include "state/program.h"

namespace glim2 {

void BootSectorView(Program& program);

}  // namespace glim2
