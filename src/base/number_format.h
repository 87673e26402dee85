// Fixed-width upper-case hex texts and the size of a sector count in
// megabytes of 2000 sectors. Pure functions; texts are code page 866.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/sector_number.h"

namespace glim2 {

char HexDigit(std::uint8_t value);        // the low four bits only
std::string HexByte(std::uint8_t value);  // 2 digits
std::string HexWord(std::uint16_t value); // 4 digits
std::string HexLong(std::uint32_t value); // 8 digits; negatives as two's complement
std::string HexDigits(std::uint64_t value, int digits);  // the low `digits` digits
// Right-aligned in 9 characters with one separator (a blank or "'") before the
// hundreds digit: 10 characters for up to six integer digits, up to 12 else.
std::string MegabytesText(std::int64_t sectors);
// The same in units of `unitSectors` sectors (2000 times a power of ten).
std::string UnitsText(std::int64_t sectors, std::int64_t unitSectors);
// Blanks before (RightAligned) or after (LeftAligned) a text shorter than
// width; a longer one stays whole.
std::string RightAligned(std::string text, std::size_t width);
std::string LeftAligned(std::string text, std::size_t width);
// Unsigned decimal with just the digits it needs.
std::string DecimalText(std::uint64_t value);
// A count of bytes in at most `width` characters (10 or more): the decimal
// count when it fits, else the size in the first of the program's units
// (megabytes of 2000 sectors, and thousands of those up to "Эб") that fits,
// without the blanks that align it.
std::string ByteCountText(std::uint64_t bytes, std::size_t width);

// Sector numbers as the screens show them, in the drive's width.
// Hex digits of every sector number shown for a drive of this size (8 at least).
int SectorDigits(SectorNumber totalSectors);
// The sector in those digits (below 2^31 sectors 8: a negative number shows
// its 32-bit pattern).
std::string SectorHexIn(SectorNumber totalSectors, SectorNumber sector);
// " из <total> (<size>)": megabytes, or gigabytes on a drive so large that the
// megabytes would not fit on the sector screen's title row.
std::string SizeTextOf(SectorNumber totalSectors);
// The <size> of it alone, with its unit ("      0.36Мб").
std::string DriveSizeText(SectorNumber totalSectors);

}  // namespace glim2
