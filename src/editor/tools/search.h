// Searching the drive from the sector after the current one for texts (in
// four readings at once, any case) and byte strings (F7, Shift-F7).
#pragma once

#include "editor/program.h"

namespace glim2 {

// again: Shift-F7, no prompt, the last search string.
void StartSearch(Program& program, bool again);

}  // namespace glim2
