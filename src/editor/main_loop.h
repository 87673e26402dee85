// The editor: each turn draws the sector screen, reads one key, runs its
// command and brings cursor and window into agreement. Returns on F10 or
// Alt-X, and when the input ends (a command or view that meets the end first
// ends without acting). The structure views open from their command (F9), and
// the views their jumps lead to open from there, before the turn ends.
#pragma once
#include <cstdint>

#include "editor/program.h"

namespace glim2 {

enum class LoopEnd { kUserLeft, kInputEnded };
LoopEnd MainLoop(Program& program);

// One key's command with the cursor rule after it; false for F10 and Alt-X.
bool RunKeyCommand(Program& program, KeyCode key);
// Keeps the cursor in the window (viewing) or the window on the cursor (editing).
void ApplyCursorRule(ViewerState& viewer);

}  // namespace glim2
