// The terminal's way back on every way out. While the full screen runs, the
// saved terminal settings stand in static storage, so that the signal
// handlers can restore them with async-signal-safe calls only:
//   SIGINT         as Ctrl-C: drop typed input, restore, "^C", exit code 255
//   SIGTERM/SIGHUP/SIGPIPE/SIGQUIT restore, then end by the signal as usual
//   SIGTSTP        restore, then stop; SIGCONT takes the full screen back
//   SIGWINCH       makes ResizeEventFd() readable (a self-pipe)
#pragma once
#include <termios.h>

namespace glim2 {

// `saved` and `raw` are null when the input is no terminal (nothing to
// restore there); `raw` is what the full screen runs with.
void ArmTerminalSignals(int inputFd, int outputFd, const termios* saved, const termios* raw);
void DisarmTerminalSignals();

// Readable after a change of the window size; -1 when not armed.
int ResizeEventFd();
void DrainResizeEvents();

// The main screen, the cursor and the saved settings back. Async-signal-safe.
void RestoreTerminal();
// Raw mode and the full screen again after a stop, and a full redraw asked
// for through ResizeEventFd(). Async-signal-safe.
void ResumeTerminal();
void RequestRedraw();
// Ctrl-Break: typed input dropped, terminal restored, "^C" and a line break,
// exit code 255. Async-signal-safe.
[[noreturn]] void EndOnBreak();

}  // namespace glim2
