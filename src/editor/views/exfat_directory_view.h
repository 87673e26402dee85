// The sector as exFAT directory entries: one row per entry set (a file or
// folder with its stream extension and name entries; the allocation bitmap,
// the up-case table, the volume label), up to the first entry of type 00h.
// Enter jumps to a row's first cluster, Ctrl-Enter to its FAT entry, as the
// FAT directory view does; F9 "4" opens it when the layout is exFAT's.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd ExFatDirectoryView(Program& program);

}  // namespace glim2
