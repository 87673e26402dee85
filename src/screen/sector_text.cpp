#include "screen/sector_text.h"

#include "screen/cp866.h"
#include "screen/number_format.h"
#include "screen/prompt.h"

namespace glim2 {

int SectorDigits(SectorNumber totalSectors) {
  int digits = 8;
  while (digits < 16 && (static_cast<std::uint64_t>(totalSectors) >> (4 * digits)) != 0) ++digits;
  return digits;
}

std::string SectorHex(const DriveValues& drive, SectorNumber sector) {
  return HexDigits(static_cast<std::uint64_t>(sector), SectorDigits(drive.totalSectors));
}

std::string DriveSizeText(SectorNumber totalSectors) {
  struct Unit {
    std::int64_t sectors;
    std::string_view name;
  };
  // Megabytes of 2000 sectors and thousands of them.
  static const Unit kUnits[] = {{2000, "Мб"}, {2000000, "Гб"}, {2000000000, "Тб"}, {2000000000000, "Пб"}};
  if (!IsWideDrive(totalSectors)) return MegabytesText(totalSectors) + Cp866FromUtf8(kUnits[0].name);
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
      if (size.size() <= room || (trimmed && &unit == &kUnits[3])) return size + Cp866FromUtf8(unit.name);
    }
  return {};
}

std::string SizeTextOf(SectorNumber totalSectors) {
  return " из "_dos + HexDigits(static_cast<std::uint64_t>(totalSectors), SectorDigits(totalSectors)) + " (" +
         DriveSizeText(totalSectors) + ")";
}

bool ReadSectorNumber(Program& program, std::string_view prompt, bool relative, SectorNumber& value) {
  const DriveValues& drive = program.drive;
  std::string line = ReadPromptLine(program.console, prompt);
  if (drive.Wide()) return EvaluateNumber64(line, relative, program.viewer.currentSector, value);
  std::int32_t narrow = 0;
  bool read = EvaluateNumber(line, relative, static_cast<std::int32_t>(program.viewer.currentSector), narrow);
  value = narrow;
  return read;
}

}  // namespace glim2
