// The sector as a master boot record: four partition entries, jumps to them.
#pragma once

#include "state/program.h"

namespace glim2 {

void MbrView(Program& program);

}  // namespace glim2
