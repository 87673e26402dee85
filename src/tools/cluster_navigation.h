// Moving by cluster number and along FAT chains, through the VolumeLayout.
#pragma once

#include "state/program.h"

namespace glim2 {

void GoToCluster(Program& program);
void GoToFatEntry(Program& program);
void FollowFatChain(Program& program);

}  // namespace glim2
