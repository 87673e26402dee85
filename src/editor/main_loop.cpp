#include "editor/main_loop.h"

#include <array>
#include <cstring>

#include "editor/editor_commands.h"
#include "editor/sector_screen.h"
#include "editor/sector_transfer.h"
#include "editor/views/boot_sector_view.h"
#include "editor/views/gpt_view.h"
#include "editor/views/mbr_view.h"

namespace glim2 {

void ApplyCursorRule(ViewerState& v) {
  constexpr int kLastLine = 304;  // 19 lines of 16 bytes
  if (v.editMode == kViewing) {
    if (v.cursorOffset < v.topOffset) v.cursorOffset = v.topOffset;
    if (v.cursorOffset > v.topOffset + kLastLine) v.cursorOffset = static_cast<std::uint16_t>(v.topOffset + kLastLine);
    return;
  }
  if (v.cursorOffset < v.topOffset) v.topOffset = static_cast<std::uint16_t>(v.cursorOffset & ~15);
  if (v.cursorOffset > v.topOffset + kLastLine)
    v.topOffset = static_cast<std::uint16_t>((v.cursorOffset & ~15) - kLastLine);
}

void AnalyseSector(Program& program) {
  while (program.viewer.analyse) {
    program.viewer.analyse = false;
    const Sector& s = program.sectorBuffer;
    // A GPT header carries no 55h AAh; its signature leads.
    if (std::memcmp(s.data(), "EFI PART", 8) == 0) {
      GptView(program);
      continue;
    }
    if (s[510] != 0x55 || s[511] != 0xAA) continue;
    if (s[0] == 0xEB)
      BootSectorView(program);
    else
      MbrView(program);
  }
}

bool RunKeyCommand(Program& program, KeyCode key) {
  program.notice.clear();
  if (key == kF10 || key == kAltX) return false;
  if (const KeyCommand* command = FindKeyCommand(key))
    command->run(program);
  else
    EditWithKey(program, key);
  ApplyCursorRule(program.viewer);
  return true;
}

LoopEnd MainLoop(Program& program) {
  for (;;) {
    AnalyseSector(program);
    DrawSectorScreen(program);
    KeyCode key = ReadKeyCode(program);
    if (key == kEndOfInput) return LoopEnd::kInputEnded;
    if (!RunKeyCommand(program, key)) return LoopEnd::kLeft;
  }
}

}  // namespace glim2
