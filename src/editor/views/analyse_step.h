// The analyse step: after a view jumped, the view the new sector asks for
// opens, and so on while the views jump. A GPT header is known by its
// signature; else a sector that ends in 55h AAh is a boot sector when its
// first byte is EBh, a partition table when not. Any other sector asks for
// no view.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// Opens the views while the last one jumped; nothing after kClosed.
void AnalyseAfter(Program& program, ViewEnd end);

}  // namespace glim2
