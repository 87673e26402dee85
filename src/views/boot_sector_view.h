// The sector as a FAT12/16, FAT32 or NTFS boot sector; records the VolumeLayout.
#pragma once

#include "state/program.h"

namespace glim2 {

void BootSectorView(Program& program);

}  // namespace glim2
