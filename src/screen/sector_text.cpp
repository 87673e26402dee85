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
  if (!drive.Wide()) return HexLong(static_cast<std::uint32_t>(sector));
  return HexDigits(static_cast<std::uint64_t>(sector), SectorDigits(drive.totalSectors));
}

std::string SizeTextOf(SectorNumber totalSectors) {
  static const std::string from = " из "_dos, megabytes = "Мб)"_dos, gigabytes = "Гб)"_dos;
  DriveValues drive;
  drive.totalSectors = totalSectors;
  std::string text = from + SectorHex(drive, totalSectors) + " (";
  std::string size = MegabytesText(totalSectors);
  // The wide title row: mark, "Сектор: ", two numbers of `digits`, " из ",
  // " (", the unit, " 0000: 00 = 0000-0000", one blank and the encoding (3)
  // leave this much for the size within 79 columns.
  const int room = 79 - (1 + 8 + 4 + 2 + 3 + 21 + 1 + 3) - 2 * SectorDigits(totalSectors);
  if (drive.Wide() && static_cast<int>(size.size()) > room) return text + GigabytesText(totalSectors) + gigabytes;
  return text + size + megabytes;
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
