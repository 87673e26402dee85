/*
 * Chooses 32-bit or 64-bit number entry by the drive's size, while callers handle a SectorNumber
 * either way.
 */
#include "editor/sector_text.h"

#include "base/number_format.h"
#include "base/number_grammar.h"
#include "term/prompt.h"

namespace glim2 {

std::string SectorHex(const DriveValues& drive, SectorNumber sector) { return SectorHexIn(drive.totalSectors, sector); }

bool ReadSectorNumber(Program& program, std::string_view prompt, bool relative, SectorNumber& value) {
  const DriveValues& drive = program.drive;
  std::optional<std::string> typed = ReadPromptLine(program.console, prompt);
  if (!typed) {
    // Without a typed line the caller gets 0, not its old value.
    value = 0;
    return false;
  }
  const std::string& line = *typed;
  if (drive.Wide()) return EvaluateNumber64(line, relative, program.viewer.currentSector, value);
  std::int32_t narrow = 0;
  // Below 2^31 sectors the current sector fits the cast.
  bool read = EvaluateNumber(line, relative, static_cast<std::int32_t>(program.viewer.currentSector), narrow);
  value = narrow;
  return read;
}

}  // namespace glim2
