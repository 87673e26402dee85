// Reading the structure views back from the scripted console, and building
// sectors field by field for them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/le_fields.h"
#include "support/harness.h"

namespace glim2::test {

// The screen as it stood when the program last waited for a key.
const ScreenModel& LastScreen(const Harness& harness);
// Row 1 to 25 as UTF-8 without its trailing blanks.
std::string ShownRow(const ScreenModel& screen, int row);
// The text after `label` (UTF-8) on the first row that holds it, trailing
// blanks dropped; "<missing>" when no row does.
std::string LabelValue(const ScreenModel& screen, std::string_view label);
bool ScreenBlank(const ScreenModel& screen);
// Whether row `row` begins with `prefix` (UTF-8).
bool RowBegins(const ScreenModel& screen, int row, std::string_view prefix);
// Columns `from` to `to` (1-based) of a row as UTF-8, without surrounding blanks.
std::string Columns(const ScreenModel& screen, int row, int from, int to);

// Queues the keys and runs the main loop until they run out.
void RunKeys(Harness& harness, std::initializer_list<KeyCode> keys);

// Stores values little-endian into a sector.
void PutFields(std::uint8_t* sector, std::initializer_list<std::pair<Field, std::uint32_t>> values);
void PutText(std::uint8_t* sector, Field field, std::string_view text);

}  // namespace glim2::test
