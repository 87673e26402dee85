// F2 of the directory views: the selected entry's file saved to a host file
// (editor/tools/file_save.h), and the line that tells how it went, shown on
// the prompt row of the next drawing of the view.
#pragma once
#include <string>
#include <vector>

#include "editor/program.h"
#include "editor/tools/file_save.h"
#include "fs/cluster_file.h"

namespace glim2 {

// Saves `file` of the volume that holds the sector shown; nothing without a
// layout. What came of it, for the prompt row.
std::string SaveEntryFile(Program& program, const ClusterFile& file, const SaveName& name);

// The view's lines with `note` on the prompt row; the note lasts that one
// drawing, so the next key takes it away.
std::vector<std::string> WithNote(std::vector<std::string> lines, std::string& note);

}  // namespace glim2
