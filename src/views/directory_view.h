// The sector as sixteen FAT directory entries; jumps to clusters and FAT entries.
#pragma once

#include "state/program.h"

namespace glim2 {

void DirectoryView(Program& program);

}  // namespace glim2
