#include "term/terminal_bells.h"

namespace glim2 {

void TakeBells(BellQueue& bells, int modelBells) {
  if (modelBells > bells.taken) bells.waiting += modelBells - bells.taken;
  bells.taken = modelBells;
}

std::string_view DueBell(BellQueue& bells, TerminalClock::time_point now) {
  if (bells.waiting == 0 || now < bells.nextAt) return {};
  --bells.waiting;
  bells.nextAt = now + kBellSpacing;
  return "\a";
}

std::optional<std::chrono::milliseconds> UntilNextBell(const BellQueue& bells, TerminalClock::time_point now) {
  if (bells.waiting == 0) return std::nullopt;
  if (now >= bells.nextAt) return std::chrono::milliseconds{0};
  // Rounded up, so that a wait of this long finds the bell due.
  return std::chrono::ceil<std::chrono::milliseconds>(bells.nextAt - now);
}

}  // namespace glim2
