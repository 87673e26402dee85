// Sectors to and from files of raw 512-byte records (F2, Alt-F2, Ctrl-F2).
#pragma once
#include <string>

#include "editor/program.h"

namespace glim2 {

// F2 saves the current sector (count 1); Alt-F2 asks for a count.
void SaveSectors(Program& program, bool askCount);
// Ctrl-F2: record 0 into the buffer; with more records, onto the drive.
void LoadSectors(Program& program);

// The question before a file named `name` (code page 866) is replaced, with
// the bell: true for "Y" or "y" only. File saves of every kind ask it.
bool ReplaceAnswered(Program& program, const std::string& name);

}  // namespace glim2
