// The console of the tests: the screen model, fed from a script of keys.
// When the script runs out, ReadKey throws ScriptExhausted so that a test
// never hangs on a loop that waits for more keys; a script that ends with
// EndInput() has its input end there, as a closed terminal's does.
#pragma once
#include <deque>
#include <string_view>
#include <vector>

#include "term/model_console.h"

namespace glim2 {

struct ScriptExhausted {};

class ScriptedConsole : public ModelConsole {
 public:
  std::deque<KeyCode> keys;
  // The screen as it stood at every key read, in order.
  std::vector<ScreenModel> seen;
  // KeyPressed answers true once it has been asked this many times and a key
  // is waiting; -1 means keys never arrive while the program is busy.
  int keyPressedAfterPolls = -1;
  int polls = 0;

  ScriptedConsole& Press(KeyCode key) {
    keys.push_back(key);
    return *this;
  }
  // Characters typed, given as UTF-8 and sent as code page 866.
  ScriptedConsole& Type(std::string_view utf8);
  // A typed line: the characters, then Enter.
  ScriptedConsole& Line(std::string_view utf8);
  // The input ends: every read from here on gives kEndOfInput.
  ScriptedConsole& EndInput() { return Press(kEndOfInput); }

  KeyCode ReadKey() override;
  bool KeyPressed() override;
};

}  // namespace glim2
