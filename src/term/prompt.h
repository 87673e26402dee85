// The prompt line (rows 24 and 25): questions, typed lines and short reports,
// and the number entry, which reads its line by the number grammar of base/.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/console.h"

namespace glim2 {

// Clears row 25, then row 24; the cursor ends at column 1 of row 24.
void ClearPromptLines(Console& console);
// Clears the prompt lines and writes the text from column 2 of row 24.
void ShowPrompt(Console& console, std::string_view text);
// A yes/no question: ShowPrompt and one key. True only for `letter` (an
// upper-case Latin letter) in either case; every other key takes the other way.
// The prompt stays until the caller clears it or the screen is redrawn.
bool AnsweredWith(Console& console, std::string_view question, char letter);
// ShowPrompt, one typed line, ClearPromptLines; the line as typed, nothing
// when the input ended first.
std::optional<std::string> ReadPromptLine(Console& console, std::string_view prompt);

// ShowPrompt, one typed line, ClearPromptLines, EvaluateNumber.
bool ReadNumber(Console& console, std::string_view prompt, bool relative,
                std::int32_t currentSector, std::int32_t& value);

}  // namespace glim2
