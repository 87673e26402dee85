// F2 on a folder of the folder view: the tree below it saved into a new host
// folder, every file through the one file writer (the same checks, NAME.part
// and the rename), names made safe and two that collide told apart (" (2)"),
// the times of files and folders set as the volume records them, ext's links
// made as links. Deleted entries only when asked for. A folder reached twice
// is saved once and the depth is bounded. The progress line counts files and
// bytes, Esc stops (what was saved stays, each file whole); the files that
// could not be saved whole are listed with their reasons in NAME.errors.
#pragma once
#include <string>

#include "editor/volume_registry.h"
#include "fs/folder_entry.h"

namespace glim2 {

struct Program;

// What came of it, code page 866, for the prompt row; empty when nothing was asked to be saved.
std::string SaveFolder(Program& program, const Volume& volume, const FolderEntry& folder);

}  // namespace glim2
