#include "term/model_console.h"

namespace glim2 {

std::optional<std::string> ModelConsole::ReadLine() {
  std::string line;
  // The echo may have run on from row 24 into row 25: the erased cell is then
  // the last one of the row above, not the first one of this row.
  auto eraseLast = [&] {
    line.pop_back();
    int column = screen.column > 1 ? screen.column - 1 : kScreenColumns;
    int row = screen.column > 1 ? screen.row : screen.row - 1;
    if (row < 1) return;
    MoveCursor(column, row);
    ClearToEndOfRow();
    MoveCursor(column, row);
  };
  for (;;) {
    KeyCode key = ReadKey();
    if (key == kEndOfInput) return std::nullopt;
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
