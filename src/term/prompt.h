// The prompt line (rows 24 and 25): questions, typed lines and short reports,
// and the number entry, which reads its line by the number grammar of base/.
// Every text written here keeps to the two rows: one too long for them (a
// long file name in it) is shown with its middle left out.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/console.h"

namespace glim2 {

// The text as it fits `room` cells: unchanged when it does, else its start
// and its end with "~" for the middle, the mark of a shortened name in the
// views too. Bells take no cell and are kept.
std::string FitPromptText(std::string_view text, std::size_t room);
// Writes the text from (column, row) of the prompt rows, fitted to the cells
// left there before the screen would scroll.
void WriteOnPromptRows(Console& console, int column, int row, std::string_view text);

// Clears row 25, then row 24; the cursor ends at column 1 of row 24.
void ClearPromptLines(Console& console);
// Clears the prompt lines and writes the text from column 2 of row 24.
void ShowPrompt(Console& console, std::string_view text);
// A yes/no question: ShowPrompt and one key. True only for `letter` (an
// upper-case Latin letter) in either case; every other key takes the other way.
// The prompt stays until the caller clears it or the screen is redrawn.
bool AnsweredWith(Console& console, std::string_view question, char letter);
// ShowPrompt, one typed line, ClearPromptLines; the line as typed, nothing
// when the input ended first. The prompt keeps to row 24, so that the typed
// line has row 25 at least.
std::optional<std::string> ReadPromptLine(Console& console, std::string_view prompt);

// ShowPrompt, one typed line, ClearPromptLines, EvaluateNumber.
bool ReadNumber(Console& console, std::string_view prompt, bool relative,
                std::int32_t currentSector, std::int32_t& value);

}  // namespace glim2
