// F6: the folder view. A whole folder of the volume that holds the current
// sector, one row a file (name, size, last change, kind, "*" for a deleted
// entry, the number that locates it), from the volume's root down. Enter
// opens a folder, or a file's structure view (Esc there comes back here);
// ".." and Backspace go up; Tab changes the order; Esc leaves.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// F6 on the sector screen: the views a jump asks for follow.
void OpenFolderView(Program& program);
// F6 in a structure view: Esc comes back to that view.
KeyOutcome FolderViewFromView(Program& program);

}  // namespace glim2
