// The keys on their way from the terminal: bytes that have arrived but do
// not yet make a whole key, and the keys decoded and not yet read. Ctrl-C
// is noticed here as soon as its byte arrives, ahead of the keys before it.
#pragma once
#include <chrono>
#include <deque>
#include <string>
#include <string_view>

#include "term/key_decoder.h"
#include "term/key_prefix.h"

namespace glim2 {

using TerminalClock = std::chrono::steady_clock;

// How long a lone Esc (or an unfinished sequence) waits for its next byte.
constexpr std::chrono::milliseconds kEscapeWait{50};

constexpr KeyCode kCtrlC = 3;

struct TerminalInput {
  KeyDecoderOptions options;
  std::string pending;              // bytes of an unfinished key
  TerminalClock::time_point since;  // when the last byte arrived
  KeyPrefix prefix;
  std::deque<KeyCode> keys;
  bool breakPressed = false;  // Ctrl-C seen: the program ends
};

// Takes bytes that arrived at `now` and decodes the whole keys among them.
void FeedInput(TerminalInput& input, std::string_view bytes, TerminalClock::time_point now);
// The keys that leave the program (F10, Alt-X): while the window is too small
// to show anything, the first of them goes ahead and the keys before it,
// which would act unseen, are dropped. True when one now stands first.
bool LeavingKeyFirst(TerminalInput& input);
// Once the wait after the last byte has passed, decides the unfinished rest
// (a lone Esc becomes Esc). Returns how long is still to wait, or zero.
std::chrono::milliseconds SettleInput(TerminalInput& input, TerminalClock::time_point now);

}  // namespace glim2
