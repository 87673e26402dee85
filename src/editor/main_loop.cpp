/*
 * Drives the sector screen: MainLoop hands each key to RunKeyCommand, whose false result ends the
 * loop, and ApplyCursorRule settles the offsets before the next draw relies on them.
 */
#include "editor/main_loop.h"

#include "editor/editor_commands.h"
#include "editor/sector_screen.h"
#include "editor/sector_transfer.h"

namespace glim2 {

void ApplyCursorRule(ViewerState& v) {
  constexpr int kLastLine = 304;  // 19 lines of 16 bytes
  if (v.editMode == kViewing) {
    if (v.cursorOffset < v.topOffset) v.cursorOffset = v.topOffset;
    if (v.cursorOffset > v.topOffset + kLastLine) v.cursorOffset = static_cast<std::uint16_t>(v.topOffset + kLastLine);
    return;
  }
  if (v.cursorOffset < v.topOffset) v.topOffset = static_cast<std::uint16_t>(v.cursorOffset & ~15);
  // Rounding to a row keeps topOffset a multiple of 16: cursor 325 with top 0 gives 320 - 304 =
  // 16.
  if (v.cursorOffset > v.topOffset + kLastLine)
    v.topOffset = static_cast<std::uint16_t>((v.cursorOffset & ~15) - kLastLine);
}

bool RunKeyCommand(Program& program, KeyCode key) {
  // Cleared before the command runs, so a notice the command sets survives until the next key.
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
    DrawSectorScreen(program);
    KeyCode key = ReadKeyCode(program);
    if (key == kEndOfInput) return LoopEnd::kInputEnded;
    if (!RunKeyCommand(program, key)) return LoopEnd::kUserLeft;
  }
}

}  // namespace glim2
