// The text console the whole program writes to and reads keys from: an 80x25
// screen of code page 866 cells with a cursor (columns and rows from 1).
// Implemented once over ScreenModel; the terminal and the scripted test console
// differ only in where keys come from and whether the model is shown.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "term/keys.h"

namespace glim2 {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr std::size_t kLineInputLimit = 126;

// The cells a write from (column, row) may fill: up to the last but one of
// row 25, as a character in the last one would scroll the screen.
constexpr std::size_t CellsBeforeScroll(int column, int row) {
  return static_cast<std::size_t>((kScreenRows - row) * kScreenColumns + kScreenColumns - column);
}

class Console {
 public:
  virtual ~Console() = default;
  virtual void MoveCursor(int column, int row) = 0;
  // All rows blank, cursor at column 1 of row 1.
  virtual void ClearScreen() = 0;
  // From the cursor to column 80; the cursor stays.
  virtual void ClearToEndOfRow() = 0;
  // Code page 866 text: 7 rings, 8/10/13 move the cursor, column 80 wraps,
  // a line feed on row 25 scrolls.
  virtual void Write(std::string_view text) = 0;
  // Cursor to column 1 of the next row (scrolling on row 25).
  virtual void EndLine() = 0;
  // A typed line of at most 126 characters, echoed at the cursor; Backspace
  // erases one, Esc erases all, Enter ends it and is not part of it. Nothing
  // when the input ends before Enter.
  virtual std::optional<std::string> ReadLine() = 0;
  // Blocks until a key is pressed; kEndOfInput once the input has ended.
  virtual KeyCode ReadKey() = 0;
  // Tells without waiting whether a key is ready.
  virtual bool KeyPressed() = 0;
  // The same for a scan that asks once per block: a real terminal is asked at
  // a bounded rate, as asking costs more than a block of the scan.
  virtual bool KeyPressedThrottled() { return KeyPressed(); }
  // Shows the screen as it stands (a real terminal only); the throttled form
  // draws at a bounded rate, for progress lines of long scans.
  virtual void Present() {}
  virtual void PresentThrottled() {}
};

}  // namespace glim2
