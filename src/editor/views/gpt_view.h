// The sector as the header of a GUID partition table: its fields with the
// CRCs checked, and the entries in use as a list with a selection. Enter
// jumps to the selected partition's first sector, Ctrl-Enter to the backup
// header.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd GptView(Program& program);

}  // namespace glim2
