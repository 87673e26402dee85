// The terminal's way back on every way out. While the full screen runs, the
// saved terminal settings stand in static storage, so that the signal
// handlers can restore them with async-signal-safe calls only:
//   SIGINT         as Ctrl-C: drop typed input, restore, "^C", exit code 255
//   SIGTERM/SIGHUP/SIGPIPE restore, then end by the signal as usual
//   SIGWINCH       makes ResizeEventFd() readable (a self-pipe)
#pragma once
#include <termios.h>

namespace glim2 {

// `saved` is null when the input is no terminal (nothing to restore there).
void ArmTerminalSignals(int inputFd, int outputFd, const termios* saved);
void DisarmTerminalSignals();

// Readable after a change of the window size; -1 when not armed.
int ResizeEventFd();
void DrainResizeEvents();

// The main screen, the cursor and the saved settings back. Async-signal-safe.
void RestoreTerminal();
// Ctrl-Break: typed input dropped, terminal restored, "^C" and a line break,
// exit code 255. Async-signal-safe.
[[noreturn]] void EndOnBreak();

}  // namespace glim2
