// What goes to the terminal to show the screen model: only the rows that
// changed since the last frame, each cell as its code page 866 glyph in UTF-8
// (the control codes as their pictures, so no sector byte is ever a control
// to the terminal), a bell when one is due (terminal_bells.h), and the
// cursor. No colour or attribute is ever set.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/screen_model.h"
#include "term/terminal_bells.h"

namespace glim2 {

// The alternate screen, cleared; and back to the main screen with the cursor shown.
constexpr std::string_view kEnterFullScreen = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr std::string_view kLeaveFullScreen = "\x1b[?25h\x1b[?1049l";

// What the terminal shows, as far as the program drew it.
struct ShownScreen {
  bool valid = false;  // false: unknown; the next frame clears and draws all
  decltype(ScreenModel::cells) cells{};
  int column = 0;
  int row = 0;
  BellQueue bells;  // sent, and waiting to be sent
};

// The bytes that bring the terminal from `shown` to `model` at `now`;
// updates `shown`. Of the bells rung, at most the one whose turn has come goes
// with the frame; the others wait in `shown.bells`.
std::string FrameUpdate(const ScreenModel& model, ShownScreen& shown,
                        TerminalClock::time_point now = TerminalClock::now());

// Shown instead of the screen while the terminal is smaller than 80x25.
std::string SmallTerminalNotice(int columns, int rows);

}  // namespace glim2
