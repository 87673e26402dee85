/*
 * Carries out the sector screen's commands by changing the one Program record: viewer offsets and
 * mode, sectorBuffer and the modified flag. The moves draw nothing; RunKeyCommand brings cursor
 * and window into step after each command, and the next turn shows the result. Edits and pastes
 * stay in sectorBuffer until WriteSectorBack sends them to the disk, and a successful read of
 * another sector clears the flag.
 */
#include "editor/editor_commands.h"

#include <algorithm>

#include "base/cp866.h"
#include "base/number_format.h"
#include "base/number_grammar.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "editor/tools/write_failure.h"
#include "editor/views/analyse_step.h"
#include "editor/views/sector_kinds.h"
#include "editor/views/view_steps.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

bool Editing(const ViewerState& v) { return v.editMode != kViewing; }

// The view of the F9 menu's choice; kClosed for a key that names none.
ViewEnd OpenChosenView(Program& program, KeyCode choice) {
  const SectorKind* kind = MenuKind(choice);
  return kind ? kind->view(program) : ViewEnd::kClosed;
}

}  // namespace

void EditWithKey(Program& program, KeyCode key) {
  ViewerState& v = program.viewer;
  if (IsExtended(key)) return;
  // The cursor must lie in 0 to 511; the moves below stop at the sector's ends to keep this index
  // valid.
  std::uint8_t& byte = program.sectorBuffer[v.cursorOffset];
  if (v.editMode == kHexEditing) {
    std::optional<std::uint8_t> digit = HexDigitValue(static_cast<char>(key));
    if (!digit) return;
    if (!v.lowNibble) {
      // The first digit replaces the high half, the second the low: 5Ah becomes 3Ah on 3, then 37h
      // on 7, and only then does the cursor advance.
      byte = static_cast<std::uint8_t>(*digit * 16 + (byte & 0x0F));
      v.lowNibble = true;
    } else {
      byte = static_cast<std::uint8_t>((byte & 0xF0) + *digit);
      if (v.cursorOffset < 511) ++v.cursorOffset;
      v.lowNibble = false;
    }
    v.modified = true;
  } else if (v.editMode == kCharEditing) {
    if (key < 32) return;
    byte = static_cast<std::uint8_t>(key);
    if (v.cursorOffset < 511) ++v.cursorOffset;
    v.modified = true;
  }
}

void NextHelpPage(Program& program) {
  auto& page = program.viewer.helpPage;
  page = page >= 3 ? 0 : page + 1;
}

void NextEncoding(Program& program) {
  auto& encoding = program.viewer.encoding;
  encoding = encoding >= kUtf ? kDos : encoding + 1;
}

void ToggleEditMode(Program& program) {
  auto& mode = program.viewer.editMode;
  mode = mode == kViewing ? kHexEditing : kViewing;
}

void ToggleEditKind(Program& program) {
  auto& mode = program.viewer.editMode;
  if (mode != kViewing) mode = mode == kHexEditing ? kCharEditing : kHexEditing;
}

void MoveUp(Program& program) {
  ViewerState& v = program.viewer;
  auto& offset = Editing(v) ? v.cursorOffset : v.topOffset;
  if (offset >= 16) offset -= 16;
}

void MoveDown(Program& program) {
  ViewerState& v = program.viewer;
  if (Editing(v)) {
    if (v.cursorOffset < 496) v.cursorOffset += 16;
  } else if (v.topOffset < 192) {
    // The 20 rows shown hold 320 bytes, so 192 is the last top offset that stays inside the
    // 512-byte sector.
    v.topOffset += 16;
  }
}

void MoveRight(Program& program) {
  ViewerState& v = program.viewer;
  if (!Editing(v)) return;
  // A step in hex editing is one digit: high half to low, then the next byte's high half.
  if (!v.lowNibble && v.editMode == kHexEditing) {
    v.lowNibble = true;
  } else if (v.cursorOffset < 511) {
    ++v.cursorOffset;
    v.lowNibble = false;
  }
}

void MoveLeft(Program& program) {
  ViewerState& v = program.viewer;
  if (!Editing(v)) return;
  if (v.lowNibble && v.editMode == kHexEditing) {
    v.lowNibble = false;
  } else if (v.cursorOffset > 0) {
    --v.cursorOffset;
    v.lowNibble = true;
  }
}

void MoveWordRight(Program& program) {
  ViewerState& v = program.viewer;
  if (!Editing(v)) return;
  if (v.cursorOffset < 508) v.cursorOffset += 4;
  // Rounding after the addition lands on the next group's start: 5 gives 9, then 8. From 508 up
  // nothing is added and the cursor falls back to 508.
  v.cursorOffset &= ~3;
  v.lowNibble = false;
}

void MoveWordLeft(Program& program) {
  ViewerState& v = program.viewer;
  if (!Editing(v)) return;
  if (v.cursorOffset > 3) v.cursorOffset -= 4;
  // From inside a group this reaches the start of the one before: 6 gives 2, then 0.
  v.cursorOffset &= ~3;
  v.lowNibble = false;
}

void MoveHome(Program& program) {
  ViewerState& v = program.viewer;
  if (Editing(v))
    v.cursorOffset = v.topOffset;
  else
    v.topOffset = 0;
}

void MoveEnd(Program& program) {
  ViewerState& v = program.viewer;
  if (Editing(v))
    v.cursorOffset = static_cast<std::uint16_t>(v.topOffset + 319);
  else
    v.topOffset = 192;
}

void MovePageUp(Program& program) { program.viewer.topOffset = program.viewer.cursorOffset = 0; }
void MovePageDown(Program& program) { program.viewer.topOffset = program.viewer.cursorOffset = 192; }

void PreviousSector(Program& program) {
  if (program.viewer.currentSector > 0) ReadSector(program, program.viewer.currentSector - 1, true);
}

void NextSector(Program& program) {
  // From the last sector the sum equals the total, which ReadSector refuses, leaving the sector
  // shown and the history as they are.
  if (program.viewer.currentSector < program.drive.totalSectors)
    ReadSector(program, AddSectors(program.drive, program.viewer.currentSector, 1), true);
}

// The same prompt and jump as F5 of the views.
void GoToSector(Program& program) { AskSectorAndJump(program); }

void StepBack(Program& program) { HistoryBack(program); }

void ConvertNumber(Program& program) {
  std::int32_t number = 0;
  // The converter stays 32-bit on every drive.
  auto base = static_cast<std::int32_t>(static_cast<std::uint32_t>(program.viewer.currentSector));
  if (!ReadNumber(program.console, "Введите число: "_dos, true, base, number)) return;
  ShowPrompt(program.console, "Dec / Hex = ");
  program.console.Write(std::to_string(number) + " / $" + HexLong(static_cast<std::uint32_t>(number)));
  // The key that ends the wait is consumed here and runs no command.
  ReadKeyCode(program);
  ClearPromptLines(program.console);
}

void ViewMenu(Program& program) {
  ShowPrompt(program.console, "1-Как MBR  2-Как BootSector  3-FAT  4-Directory: "_dos);
  AnalyseAfter(program, OpenChosenView(program, ReadKeyCode(program)));
}

void CopySector(Program& program) { program.copyBuffer = program.sectorBuffer; }

void PasteSector(Program& program) {
  program.sectorBuffer = program.copyBuffer;
  // Without the flag WriteSectorBack would return at once and the pasted bytes could not be saved.
  program.viewer.modified = true;
}

void WriteSectorBack(Program& program) {
  if (!program.viewer.modified) return;
  Console& console = program.console;
  // The questions want opposite answers, Y to save and N to cancelling, so one key pressed twice
  // does not confirm the write.
  if (AnsweredWith(console, "Действительно сохранить изменения? [Y]: \a"_dos, 'Y') &&
      AnsweredWith(console, "Отменить запись? [N]: \a"_dos, 'N')) {
    // On any failure modified stays set, so the edits remain in the buffer for another try.
    std::uint8_t status = WriteSector(program, program.viewer.currentSector);
    if (status == kStatusOk)
      program.viewer.modified = false;
    else
      RingWriteFailure(program, status);
  }
  ClearPromptLines(program.console);
}

}  // namespace glim2
