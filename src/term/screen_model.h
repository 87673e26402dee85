// The 80x25 screen as cells of code page 866 codes and a cursor. Every write
// rule of the console lives here once; tests read the screen back from it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "term/console.h"

namespace glim2 {

struct ScreenModel {
  std::array<std::array<std::uint8_t, kScreenColumns>, kScreenRows> cells{};
  int column = 1;
  int row = 1;
  int bells = 0;  // how many times character 7 was written

  ScreenModel() { Clear(); }
  void Clear();
  void MoveCursor(int column, int row);
  void ClearToEndOfRow();
  void Write(std::string_view text);
  void EndLine();

  // Row 1 to 25 as code page 866 bytes, 80 of them.
  std::string Row(int row) const;
  // Row 1 to 25 as UTF-8 through the glyph table, trailing blanks kept.
  std::string RowUtf8(int row) const;

 private:
  void Put(std::uint8_t code);
  void LineFeed();
};

}  // namespace glim2
