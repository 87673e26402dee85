#include "base/number_format.h"

#include <cstdlib>
#include <string_view>

#include "base/cp866.h"
#include "base/sector.h"

namespace glim2 {

char HexDigit(std::uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

std::string HexByte(std::uint8_t value) {
  return {HexDigit(static_cast<std::uint8_t>(value >> 4)), HexDigit(value)};
}

std::string HexWord(std::uint16_t value) {
  return HexByte(static_cast<std::uint8_t>(value >> 8)) + HexByte(static_cast<std::uint8_t>(value));
}

std::string HexLong(std::uint32_t value) {
  return HexWord(static_cast<std::uint16_t>(value >> 16)) + HexWord(static_cast<std::uint16_t>(value));
}

std::string HexDigits(std::uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = HexDigit(value & 0x0F);
  return text;
}

std::string DecimalText(std::uint64_t value) { return std::to_string(value); }

std::string RightAligned(std::string text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string LeftAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

namespace {

// Hundredths, at least 9 characters wide, with the blank or "'" before the
// last three integer digits.
std::string HundredthsText(std::int64_t hundredths, bool negative) {
  std::string text = (negative ? "-" : "") + std::to_string(hundredths / 100) + ".";
  std::int64_t cents = hundredths % 100;
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  if (text.size() < 9) text.insert(0, 9 - text.size(), ' ');

  std::size_t point = text.find('.');  // 0-based; the place of p - 4 is point - 4
  char thousands = text[point - 4];
  text.insert(point - 3, 1, thousands == ' ' ? ' ' : '\'');
  return text;
}

}  // namespace

std::string MegabytesText(std::int64_t sectors) { return UnitsText(sectors, 2000); }

// Halves of a hundredth round away from zero.
std::string UnitsText(std::int64_t sectors, std::int64_t unitSectors) {
  std::int64_t perHundredth = unitSectors / 100;
  std::int64_t magnitude = std::llabs(sectors);
  return HundredthsText((magnitude + perHundredth / 2) / perHundredth, sectors < 0);
}

int SectorDigits(SectorNumber totalSectors) {
  int digits = 8;
  while (digits < 16 && (static_cast<std::uint64_t>(totalSectors) >> (4 * digits)) != 0) ++digits;
  return digits;
}

std::string SectorHexIn(SectorNumber totalSectors, SectorNumber sector) {
  return HexDigits(static_cast<std::uint64_t>(sector), SectorDigits(totalSectors));
}

namespace {

struct Unit {
  std::int64_t sectors;
  std::string_view name;
};
// Megabytes of 2000 sectors and thousands of them.
constexpr Unit kUnits[] = {{2000, "Мб"}, {2000000, "Гб"}, {2000000000, "Тб"}, {2000000000000, "Пб"}};

}  // namespace

std::string ByteCountText(std::uint64_t bytes, std::size_t width) {
  std::string digits = DecimalText(bytes);
  if (digits.size() <= width) return digits;
  // 2^64 bytes are 18.01 of the unit after the last one the drives need.
  constexpr Unit kExa{2000000000000000, "Эб"};
  auto sectors = static_cast<std::int64_t>(bytes / kSectorSize);
  for (const Unit& unit : {kUnits[0], kUnits[1], kUnits[2], kUnits[3], kExa}) {
    std::string size = UnitsText(sectors, unit.sectors);
    size.erase(0, size.find_first_not_of(' '));
    size += DosText(unit.name);
    if (size.size() <= width || unit.name == kExa.name) return size;
  }
  return digits;
}

std::string DriveSizeText(SectorNumber totalSectors) {
  if (!IsWideDrive(totalSectors)) return MegabytesText(totalSectors) + DosText(kUnits[0].name);
  // The wide title row: mark, "Сектор: ", two numbers of `digits`, " из ",
  // " (", the unit, " 0000: 00 = 0000-0000", one blank and the encoding (3)
  // leave this much for the size within 79 columns. The first unit whose
  // size fits is taken; when none does in its aligned width, without the
  // blanks that align it.
  const std::size_t room =
      static_cast<std::size_t>(79 - (1 + 8 + 4 + 2 + 3 + 21 + 1 + 3) - 2 * SectorDigits(totalSectors));
  for (bool trimmed : {false, true})
    for (const Unit& unit : kUnits) {
      std::string size = UnitsText(totalSectors, unit.sectors);
      if (trimmed) size.erase(0, size.find_first_not_of(' '));
      if (size.size() <= room || (trimmed && &unit == &kUnits[3])) return size + DosText(unit.name);
    }
  return {};
}

std::string SizeTextOf(SectorNumber totalSectors) {
  return " из "_dos + HexDigits(static_cast<std::uint64_t>(totalSectors), SectorDigits(totalSectors)) + " (" +
         DriveSizeText(totalSectors) + ")";
}

}  // namespace glim2
