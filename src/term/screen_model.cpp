/*
 * Text enters the grid byte by byte: Write hands each byte to Put, which obeys four control codes
 * and stores the others at the cursor, and LineFeed scrolls at the bottom. The cursor counts from
 * 1 and the arrays from 0, hence the - 1 at each access. Clamping and wrapping keep the cursor
 * inside the grid.
 */
#include "term/screen_model.h"

#include <algorithm>

#include "base/cp866.h"

namespace glim2 {

void ScreenModel::Clear() {
  for (auto& r : cells) r.fill(' ');
  column = 1;
  row = 1;
}

void ScreenModel::MoveCursor(int newColumn, int newRow) {
  column = std::clamp(newColumn, 1, kScreenColumns);
  row = std::clamp(newRow, 1, kScreenRows);
}

void ScreenModel::ClearToEndOfRow() {
  auto& r = cells[row - 1];
  std::fill(r.begin() + (column - 1), r.end(), ' ');
}

void ScreenModel::LineFeed() {
  if (row < kScreenRows) {
    ++row;
    return;
  }
  // The cursor stays on row 25 while rows 2 to 25 move up; the old top row is lost.
  std::move(cells.begin() + 1, cells.end(), cells.begin());
  cells.back().fill(' ');
}

void ScreenModel::Put(std::uint8_t code) {
  switch (code) {
    case 7:
      ++bells;
      return;
    case 8:
      if (column > 1) --column;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      column = 1;
      return;
    default:
      break;
  }
  // A character in column 80 wraps at once, so one written at column 80 of row 25 scrolls the
  // screen.
  cells[row - 1][column - 1] = code;
  if (column < kScreenColumns) {
    ++column;
  } else {
    column = 1;
    LineFeed();
  }
}

void ScreenModel::Write(std::string_view text) {
  for (char c : text) Put(static_cast<std::uint8_t>(c));
}

void ScreenModel::EndLine() {
  column = 1;
  LineFeed();
}

std::string ScreenModel::Row(int r) const {
  const auto& cellsOfRow = cells[r - 1];
  return std::string(cellsOfRow.begin(), cellsOfRow.end());
}

std::string ScreenModel::RowUtf8(int r) const {
  std::string out;
  for (std::uint8_t code : cells[r - 1]) out += Cp866Glyph(code);
  return out;
}

}  // namespace glim2
