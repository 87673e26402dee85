// Sectors to and from files of raw 512-byte records (F2, Alt-F2, Ctrl-F2).
#pragma once

#include "editor/program.h"

namespace glim2 {

// F2 saves the current sector (count 1); Alt-F2 asks for a count.
void SaveSectors(Program& program, bool askCount);
// Ctrl-F2: record 0 into the buffer; with more records, onto the drive.
void LoadSectors(Program& program);

}  // namespace glim2
