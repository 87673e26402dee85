// Sector numbers as the screens show them and as the user types them, in the
// drive's width: 8 hex digits and 32-bit entry below 2^31 sectors; on larger
// drives as many digits as the total needs and 64-bit entry.
#pragma once
#include <string>
#include <string_view>

#include "base/number_format.h"
#include "editor/program.h"

namespace glim2 {

// SectorHexIn for the drive.
std::string SectorHex(const DriveValues& drive, SectorNumber sector);
// ReadNumber in the drive's width; the current sector is the base of "+"/"-".
bool ReadSectorNumber(Program& program, std::string_view prompt, bool relative, SectorNumber& value);

}  // namespace glim2
