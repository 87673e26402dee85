/*
 * Type and Line fill a queue of keys that ReadKey takes from the front and KeyPressed only looks
 * at.
 */
#include "term/scripted_console.h"

#include "base/cp866.h"

namespace glim2 {

ScriptedConsole& ScriptedConsole::Type(std::string_view utf8) {
  for (char c : Cp866FromUtf8(utf8)) keys.push_back(static_cast<unsigned char>(c));
  return *this;
}

ScriptedConsole& ScriptedConsole::Line(std::string_view utf8) {
  Type(utf8);
  return Press(kEnter);
}

KeyCode ScriptedConsole::ReadKey() {
  // Saved before the throw, so the last screen is kept too.
  seen.push_back(screen);
  if (keys.empty()) throw ScriptExhausted{};
  KeyCode key = keys.front();
  if (key != kEndOfInput) keys.pop_front();
  return key;
}

bool ScriptedConsole::KeyPressed() {
  ++polls;
  // With keyPressedAfterPolls at 2, the third call is the first that can answer true.
  return keyPressedAfterPolls >= 0 && polls > keyPressedAfterPolls && !keys.empty();
}

}  // namespace glim2
