/*
 * Draws the lines of the structure views and carries out the steps that leave them for another
 * sector. The sector and cluster prompts both end in JumpToSector, so window and cursor are reset
 * in one place, while a cancelled prompt leaves the view open. StepBackFromView goes through the
 * history instead.
 */
#include "editor/views/view_steps.h"

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "term/prompt.h"

namespace glim2 {

std::string ViewTitle(const Program& program) {
  const std::string label = " Сектор: "_dos;
  return label + SectorHex(program.drive, program.viewer.currentSector) + program.drive.sizeText;
}

void DrawViewLines(Program& program, const std::vector<std::string>& lines) {
  Console& console = program.console;
  console.ClearScreen();
  int row = 1;
  for (const std::string& line : lines) {
    // Lines past the last screen row are dropped, so a view with a long list must choose which
    // part of it to pass.
    if (row > kScreenRows) break;
    // No line scrolls the screen: a note on the prompt rows keeps to them, however long the name in it.
    WriteOnPromptRows(console, 1, row++, line);
  }
}

ViewEnd JumpToSector(Program& program, SectorNumber sector) {
  ReadSector(program, sector, true);
  program.viewer.topOffset = 0;
  program.viewer.cursorOffset = 0;
  return ViewEnd::kJumped;
}

KeyOutcome StepBackFromView(Program& program) {
  if (program.history.index <= 1) return kStaysOpen;
  // A failed read gives kClosed, so the analyse step does not run on a sector that was not read.
  return HistoryBack(program) == kStatusOk ? ViewEnd::kJumped : ViewEnd::kClosed;
}

KeyOutcome AskSectorAndJump(Program& program) {
  const std::string prompt = "Перейти на сектор: "_dos;
  SectorNumber sector = 0;
  if (!ReadSectorNumber(program, prompt, true, sector)) return kStaysOpen;
  return JumpToSector(program, sector);
}

KeyOutcome AskClusterAndJump(Program& program, const VolumeLayout& layout) {
  const std::string prompt = "Перейти на кластер: "_dos;
  std::int32_t cluster = 0;
  if (!ReadNumber(program.console, prompt, false, program.viewer.currentSector, cluster)) return kStaysOpen;
  return JumpToSector(program, ClusterFirstSector(layout, static_cast<std::uint32_t>(cluster)));
}

}  // namespace glim2
