// The console on a real terminal: raw mode and the alternate screen while the
// full screen runs, the screen model drawn as UTF-8 glyphs, keys decoded from
// what the terminal sends. Ctrl-C is Ctrl-Break: "^C", a line break, exit 255.
// The terminal is restored on every way out.
#pragma once
#include "screen/model_console.h"

namespace glim2 {

class TerminalConsole : public ModelConsole {
 public:
  TerminalConsole(int inputFd, int outputFd);
  ~TerminalConsole() override;

  // Enter raw mode and the alternate screen; Stop goes back.
  void Start();
  void Stop();

  KeyCode ReadKey() override;
  bool KeyPressed() override;

 private:
  int input_;
  int output_;
  bool started_ = false;
};

}  // namespace glim2
