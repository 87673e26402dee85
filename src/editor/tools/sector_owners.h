// Shift-F6: whose sector is this. The first question on a volume builds its
// map of owners (one walk of its folder tree, every file's extents as runs,
// and the structures of its file system), with a progress line and Esc,
// which leaves no map; later questions answer from the map at once. A write
// to the volume drops its map.
#pragma once
#include <string>

namespace glim2 {

struct Program;

// The answer for the current sector, code page 866, for the prompt row;
// empty when Esc stopped the map.
std::string AskSectorOwner(Program& program);
// Shift-F6 on the sector screen: the answer stands on the prompt row until the next key.
void ShowSectorOwner(Program& program);

}  // namespace glim2
