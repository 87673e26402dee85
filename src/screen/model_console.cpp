/*
 * Builds a typed line key by key, echoing each accepted character; control codes, extended keys
 * and characters past the limit are ignored.
 */
#include "screen/model_console.h"

namespace glim2 {

std::string ModelConsole::ReadLine() {
  std::string line;
  auto eraseLast = [&] {
    line.pop_back();
    // Step back, blank the cell, step back again.
    Write("\b \b");
  };
  for (;;) {
    KeyCode key = ReadKey();
    if (key == kEnter) return line;
    if (key == kBackspace) {
      if (!line.empty()) eraseLast();
    } else if (key == kEsc) {
      while (!line.empty()) eraseLast();
    } else if (!IsExtended(key) && key >= 32 && line.size() < kLineInputLimit) {
      line += static_cast<char>(key);
      Write(std::string(1, static_cast<char>(key)));
    }
  }
}

}  // namespace glim2
