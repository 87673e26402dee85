// The editor: each turn opens a structure view when one was asked for, draws
// the sector screen, reads one key, runs its command and brings cursor and
// window into agreement. Returns on F10 or Alt-X, and when the input ends
// (a command or view that meets the end first ends without acting).
#pragma once
#include <cstdint>

#include "editor/program.h"

namespace glim2 {

enum class LoopEnd { kLeft, kInputEnded };
LoopEnd MainLoop(Program& program);

// One key's command with the cursor rule after it; false for F10 and Alt-X.
bool RunKeyCommand(Program& program, KeyCode key);
// Opens the view the current sector asks for while analyse is set.
void AnalyseSector(Program& program);
// Keeps the cursor in the window (viewing) or the window on the cursor (editing).
void ApplyCursorRule(ViewerState& viewer);

}  // namespace glim2
