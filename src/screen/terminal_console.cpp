/*
 * Keeps the two descriptors it is given and a started flag that Start sets and Stop clears, also
 * on destruction.
 */
#include "screen/terminal_console.h"

namespace glim2 {

TerminalConsole::TerminalConsole(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {}
TerminalConsole::~TerminalConsole() { Stop(); }
void TerminalConsole::Start() { started_ = true; }
void TerminalConsole::Stop() { started_ = false; }
KeyCode TerminalConsole::ReadKey() { return kF10; }
bool TerminalConsole::KeyPressed() { return false; }

}  // namespace glim2
