// The sector as sixteen FAT directory entries (long-name entries left out):
// Enter jumps to an entry's cluster, Ctrl-Enter to its FAT entry; Ctrl-PgUp
// and Ctrl-PgDn page through the neighbouring sectors inside the view.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// The letters "rhslda++" for bits 0 to 7; "-" for a clear bit.
std::string AttributeText(std::uint8_t attributes);

ViewEnd DirectoryView(Program& program);

}  // namespace glim2
