// Moving by cluster number and along FAT chains, through the VolumeLayout the
// boot sector view recorded. Without a valid layout the commands do nothing.
#pragma once

#include "editor/program.h"
#include "fs/volume_layout.h"

namespace glim2 {

// Shift-F5: asks for a cluster and shows its first sector.
void GoToCluster(Program& program);
// Ctrl-F5: asks for a cluster and shows its FAT entry in hex editing.
void GoToFatEntry(Program& program);
// Alt-F5: in the FAT area, takes the entry under the cursor as the next
// cluster and shows that cluster's entry, so repeated presses walk a chain.
// On FAT12 the entry is the 12-bit one that begins at the cursor, if any.
void FollowFatChain(Program& program);
// Recorded read of the entry's sector, the cursor on its first byte, the window
// on the cursor's line (at most 192), hex editing.
void MoveToFatEntry(Program& program, FatEntryPlace place);

}  // namespace glim2
