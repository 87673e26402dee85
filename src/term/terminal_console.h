// The console on a real terminal: raw mode and the alternate screen while the
// full screen runs, the screen model drawn as UTF-8 glyphs, every bell as a
// BEL of its own (terminal_bells.h), keys decoded from what the terminal sends. Ctrl-C is Ctrl-Break: "^C", a line break, exit 255.
// The terminal is restored on every way out. When the input ends (the
// terminal is closed), ReadKey gives kEndOfInput and the bells still waiting
// are dropped: nobody is left to hear them.
#pragma once
#include <termios.h>

#include "term/model_console.h"
#include "term/terminal_input.h"
#include "term/terminal_output.h"

namespace glim2 {

// Opens /dev/null on each of standard input, output and error that is closed,
// so that no file opened later takes their numbers: a drive opened as
// descriptor 0 would be read as keys, and as 1 or 2 overwritten by the screen
// and the messages. Call before anything else is opened.
void OpenMissingStandardStreams();

class TerminalConsole : public ModelConsole {
 public:
  TerminalConsole(int inputFd, int outputFd, KeyDecoderOptions options = {});
  ~TerminalConsole() override;

  // Enter raw mode and the alternate screen; Stop rings the bells still
  // waiting and goes back.
  void Start();
  void Stop();

  KeyCode ReadKey() override;
  // Also shows the screen at a bounded rate, so that a long scan that polls
  // for a key keeps its progress line visible.
  bool KeyPressed() override;
  // Asks the terminal at most once a millisecond.
  bool KeyPressedThrottled() override;
  // Draws what changed now; flushed at once.
  void Present() override;
  // At most about 30 frames a second.
  void PresentThrottled() override;

 private:
  // Waits up to timeoutMs (-1: without end) for input or a resize and takes
  // what came.
  void Wait(int timeoutMs);
  void TakeInput();
  void UpdateSize();
  void RingWaitingBells();
  bool TooSmall() const { return columns_ < kScreenColumns || rows_ < kScreenRows; }

  int input_;
  int output_;
  bool started_ = false;
  bool haveSettings_ = false;
  termios saved_{};
  TerminalInput keys_;
  bool inputEnded_ = false;
  ShownScreen shown_;
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
  bool noticeShown_ = false;
  TerminalClock::time_point lastPresent_{};
  TerminalClock::time_point lastKeyTest_{};
};

}  // namespace glim2
