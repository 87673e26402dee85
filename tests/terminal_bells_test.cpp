// Bells on their way to the terminal: each one a BEL of its own, at least
// 150 ms after the one before, while frames go out without waiting for them.
#include "term/terminal_bells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/cp866.h"
#include "term/terminal_output.h"

namespace glim2 {
namespace {

using namespace std::chrono_literals;

struct PacingCase {
  const char* what;
  std::map<int, int> rung;  // ms after the start: bells rung then
  std::vector<int> sent;    // ms after the start of every BEL
};

TEST(TerminalBells, EveryBellGoesAloneAndInTurn) {
  const PacingCase cases[] = {
      {"one bell goes at once", {{0, 1}}, {0}},
      {"two rung together", {{0, 2}}, {0, 150}},
      {"four rung together", {{0, 4}}, {0, 150, 300, 450}},
      {"a bell soon after another waits its turn", {{0, 1}, {50, 1}}, {0, 150}},
      {"a bell long after another goes at once", {{0, 1}, {400, 1}}, {0, 400}},
      {"later bells queue behind waiting ones", {{0, 2}, {100, 1}}, {0, 150, 300}},
      {"a turn that has passed unused is not kept", {{0, 1}, {160, 2}}, {0, 160, 310}},
  };
  const auto start = TerminalClock::now();
  for (const PacingCase& c : cases) {
    BellQueue bells;
    int model = 0;
    std::vector<int> sent;
    for (int ms = 0; ms <= 1000; ms += 10) {
      if (auto it = c.rung.find(ms); it != c.rung.end()) model += it->second;
      TakeBells(bells, model);
      if (!DueBell(bells, start + std::chrono::milliseconds{ms}).empty()) sent.push_back(ms);
    }
    EXPECT_EQ(sent, c.sent) << c.what;
    EXPECT_EQ(bells.waiting, 0) << c.what;
  }
}

TEST(TerminalBells, TheWaitEndsWhenTheNextBellIsDue) {
  const auto t = TerminalClock::now();
  BellQueue bells;
  EXPECT_EQ(UntilNextBell(bells, t), std::nullopt);  // nothing waits: wait for keys alone
  TakeBells(bells, 3);
  EXPECT_EQ(UntilNextBell(bells, t), 0ms);
  EXPECT_EQ(DueBell(bells, t), "\a");
  EXPECT_EQ(UntilNextBell(bells, t + 40ms), 110ms);
  EXPECT_EQ(UntilNextBell(bells, t + 149500us), 1ms);  // rounded up, never early
  EXPECT_EQ(DueBell(bells, t + 149ms), "");
  EXPECT_EQ(DueBell(bells, t + 150ms), "\a");
  EXPECT_EQ(DueBell(bells, t + 400ms), "\a");
  EXPECT_EQ(UntilNextBell(bells, t + 400ms), std::nullopt);
  TakeBells(bells, 3);  // the same count again rings nothing more
  EXPECT_EQ(DueBell(bells, t + 900ms), "");
}

TEST(TerminalBells, FramesGoOutWhileBellsWait) {
  const auto t = TerminalClock::now();
  ScreenModel model;
  ShownScreen shown;
  FrameUpdate(model, shown, t);
  model.MoveCursor(2, 24);
  model.Write("Строка для поиска: \a\a\a"_dos);
  std::string first = FrameUpdate(model, shown, t + 10ms);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\a'), 1);
  EXPECT_NE(first.find("Строка для поиска: "), std::string::npos);  // the frame did not wait

  model.MoveCursor(2, 3);
  model.Write("x");
  std::string second = FrameUpdate(model, shown, t + 60ms);
  EXPECT_NE(second.find("\x1b[3;1H"), std::string::npos);
  EXPECT_EQ(second.find('\a'), std::string::npos);
  EXPECT_EQ(FrameUpdate(model, shown, t + 160ms), "\a");  // nothing changed but the bell's turn
  EXPECT_EQ(FrameUpdate(model, shown, t + 200ms), "");
  EXPECT_EQ(FrameUpdate(model, shown, t + 310ms), "\a");
  EXPECT_EQ(FrameUpdate(model, shown, t + 900ms), "");
}

}  // namespace
}  // namespace glim2
