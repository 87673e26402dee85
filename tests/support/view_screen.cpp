/*
 * Turns the recorded console screens into trimmed UTF-8 text that tests can compare, and writes
 * field values into raw sectors. Most readers go through ShownRow, whereas Columns cuts by screen
 * cell. Keys have to be run through the harness before LastScreen has a screen to return.
 */
#include "support/view_screen.h"

#include <algorithm>
#include <cstring>

#include "base/cp866.h"

namespace glim2::test {

const ScreenModel& LastScreen(const Harness& harness) { return harness.console.seen.back(); }

std::string ShownRow(const ScreenModel& screen, int row) {
  std::string text = screen.RowUtf8(row);
  // On a blank row npos + 1 wraps to 0, which gives an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string LabelValue(const ScreenModel& screen, std::string_view label) {
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = ShownRow(screen, row);
    std::size_t at = text.find(label);
    if (at != std::string::npos) return text.substr(at + label.size());
  }
  return "<missing>";
}

bool ScreenBlank(const ScreenModel& screen) {
  for (int row = 1; row <= kScreenRows; ++row)
    if (!ShownRow(screen, row).empty()) return false;
  return true;
}

bool RowBegins(const ScreenModel& screen, int row, std::string_view prefix) {
  return ShownRow(screen, row).rfind(prefix, 0) == 0;
}

// The cut is made on the CP866 bytes, one per cell, because a glyph may take several bytes in
// UTF-8. Columns 3 to 5 are thus three bytes from index 2.
std::string Columns(const ScreenModel& screen, int row, int from, int to) {
  std::string cells =
      screen.Row(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
  std::string text;
  for (char c : cells) text += Cp866Glyph(static_cast<std::uint8_t>(c));
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void RunKeys(Harness& harness, std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) harness.console.Press(key);
  harness.Run();
}

void PutFields(std::uint8_t* sector, std::initializer_list<std::pair<Field, std::uint32_t>> values) {
  for (auto [field, value] : values)
    for (int i = 0; i < field.width; ++i)
      sector[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::uint8_t* sector, Field field, std::string_view text) {
  // Longer text is cut at the field's width so that the next field survives; shorter text leaves
  // the remaining bytes as they were.
  std::memcpy(sector + field.offset, text.data(), std::min<std::size_t>(text.size(), field.width));
}

}  // namespace glim2::test
