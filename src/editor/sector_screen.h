// The main display: title row, rulers, 20 dump rows of 16 bytes with the
// character column, and the key help on rows 24 and 25 (or, until the next
// key, the notice of the last command on the prompt row); then the cursor
// where the next edit lands. Reads the state, changes nothing.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"

namespace glim2 {

// The 79-character dump row for row offset r (a multiple of 16, 0 to 496).
std::string DumpLine(const Sector& sector, std::uint16_t r, std::uint8_t encoding);
// The bit pattern of a byte: A5h gives 1010-0101.
std::string BitPattern(std::uint8_t value);
// The title row, at most 79 characters so that it never wraps: the mark of a
// modified sector, the sector and the drive's size, the address of the byte
// in focus with its value, the encoding's name.
std::string TitleText(const DriveValues& drive, const ViewerState& v, const Sector& sector);
void DrawSectorScreen(const Program& program);

}  // namespace glim2
