// Bells on their way to the terminal. A terminal sounds bells that arrive
// together as one, so every bell rung goes out as a BEL byte of its own, at
// least kBellSpacing after the one before. Bells that must wait for their
// turn wait here; frames and keys go on meanwhile.
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

#include "term/terminal_input.h"

namespace glim2 {

constexpr std::chrono::milliseconds kBellSpacing{150};

struct BellQueue {
  int taken = 0;    // bells of the screen model counted in so far
  int waiting = 0;  // counted in, not yet sent
  TerminalClock::time_point nextAt{};  // the earliest moment for the next BEL
};

// Counts in the bells rung since the last call (modelBells: the screen
// model's count of bells written).
void TakeBells(BellQueue& bells, int modelBells);
// A BEL when one waits and its turn has come at `now`; empty otherwise.
std::string_view DueBell(BellQueue& bells, TerminalClock::time_point now);
// How long until the next waiting bell may go; none when no bell waits.
std::optional<std::chrono::milliseconds> UntilNextBell(const BellQueue& bells, TerminalClock::time_point now);

}  // namespace glim2
