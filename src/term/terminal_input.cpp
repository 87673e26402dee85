/*
 * FeedInput appends bytes to pending and decodes what is complete; SettleInput decides the
 * remainder once kEscapeWait has passed since the last bytes came. Both go through Decode, which
 * sends each key through the prefix state into the keys queue.
 */
#include "term/terminal_input.h"

#include <algorithm>

namespace glim2 {
namespace {

void Decode(TerminalInput& input, bool complete) {
  // A view into pending, which must therefore stay unchanged until the loop is done.
  std::string_view rest = input.pending;
  while (!rest.empty() && !input.breakPressed) {
    DecodedKey decoded = DecodeKey(rest, complete, input.options);
    if (decoded.length == 0) break;
    rest.remove_prefix(decoded.length);
    if (!decoded.key) continue;
    if (*decoded.key == kCtrlC) {
      input.breakPressed = true;
      // Ctrl-C overtakes the keys typed before it that are still queued.
      input.keys.clear();
      break;
    }
    if (std::optional<KeyCode> key = ApplyKeyPrefix(input.prefix, *decoded.key)) input.keys.push_back(*key);
  }
  // With 5 bytes pending and 2 undecided, the first 3 go.
  input.pending.erase(0, input.pending.size() - rest.size());
}

}  // namespace

void FeedInput(TerminalInput& input, std::string_view bytes, TerminalClock::time_point now) {
  input.pending.append(bytes);
  input.since = now;
  Decode(input, false);
}

bool LeavingKeyFirst(TerminalInput& input) {
  auto leaving = std::find_if(input.keys.begin(), input.keys.end(),
                              [](KeyCode key) { return key == kF10 || key == kAltX; });
  if (leaving == input.keys.end()) return false;
  // The leaving key itself stays, now at the front for the next read.
  input.keys.erase(input.keys.begin(), leaving);
  return true;
}

std::chrono::milliseconds SettleInput(TerminalInput& input, TerminalClock::time_point now) {
  if (input.pending.empty()) return std::chrono::milliseconds{0};
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - input.since);
  if (waited < kEscapeWait) return kEscapeWait - waited;
  Decode(input, true);
  return std::chrono::milliseconds{0};
}

}  // namespace glim2
