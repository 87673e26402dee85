// Keys some terminals cannot send, reached through a prefix: a control key
// that changes the key pressed after it, however long the pause between.
//   Ctrl-F  then a digit: F1..F10 (0 is F10)
//   Ctrl-S  then a key: its Shift form   (Ctrl-S 2 = Shift-F2)
//   Ctrl-K  then a key: its Ctrl form    (Ctrl-K PgDn = Ctrl-PgDn, Ctrl-K Enter = Ctrl-Enter)
//   Ctrl-O  then a key: its Alt form     (Ctrl-O 5 = Alt-F5)
// Prefixes add up (Ctrl-S Ctrl-K 2 is Ctrl-Shift-F2, which the BIOS calls
// Ctrl-F2). After a prefix a digit stands for its function key. No command of
// the program uses these control codes, and typed into a sector they would be
// ignored anyway.
#pragma once
#include <optional>

#include "term/keys.h"

namespace glim2 {

struct KeyPrefix {
  bool active = false;
  unsigned modifiers = 0;
};

// The key to deliver, or none while a prefix waits for its key.
std::optional<KeyCode> ApplyKeyPrefix(KeyPrefix& prefix, KeyCode key);

}  // namespace glim2
