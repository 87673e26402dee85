#include "term/model_console.h"

namespace glim2 {

std::optional<std::string> ModelConsole::ReadLine() {
  const int startColumn = screen.column, startRow = screen.row;
  // The echo keeps off the screen's last cell, where a character would scroll
  // the screen: a line longer than the cells from the cursor on shows its end.
  const std::size_t room = CellsBeforeScroll(startColumn, startRow);
  std::string line;
  std::size_t shown = 0;
  auto echo = [&] {
    std::string visible = line.size() > room ? line.substr(line.size() - room) : line;
    const std::size_t length = visible.size();
    // What was shown beyond the line's new end is blanked.
    if (shown > length) visible.append(shown - length, ' ');
    MoveCursor(startColumn, startRow);
    Write(visible);
    shown = length;
    const int cell = startColumn - 1 + static_cast<int>(length);
    MoveCursor(cell % kScreenColumns + 1, startRow + cell / kScreenColumns);
  };
  for (;;) {
    KeyCode key = ReadKey();
    if (key == kEndOfInput) return std::nullopt;
    if (key == kEnter) return line;
    if (key == kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
    } else if (key == kEsc) {
      line.clear();
    } else if (!IsExtended(key) && key >= 32 && line.size() < kLineInputLimit) {
      line += static_cast<char>(key);
    } else {
      continue;
    }
    echo();
  }
}

}  // namespace glim2
