// Sector numbers as the screens show them and as the user types them, in the
// drive's width: 8 hex digits and 32-bit entry below 2^31 sectors; on larger
// drives as many digits as the total needs and 64-bit entry.
#pragma once
#include <string>
#include <string_view>

#include "state/program.h"

namespace glim2 {

// Hex digits of every sector number shown for a drive of this size (8 at least).
int SectorDigits(SectorNumber totalSectors);
// The sector in those digits (below 2^31 sectors 8: a negative number shows
// its 32-bit pattern).
std::string SectorHex(const DriveValues& drive, SectorNumber sector);
// " из <total> (<size>)": megabytes, or gigabytes on a drive so large that the
// megabytes would not fit on the sector screen's title row.
std::string SizeTextOf(SectorNumber totalSectors);
// The <size> of it alone, with its unit ("      0.36Мб").
std::string DriveSizeText(SectorNumber totalSectors);
// ReadNumber in the drive's width; the current sector is the base of "+"/"-".
bool ReadSectorNumber(Program& program, std::string_view prompt, bool relative, SectorNumber& value);

}  // namespace glim2
