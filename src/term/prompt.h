// The prompt line (rows 24 and 25): questions, typed lines and short reports,
// and the number entry: sums of decimal and $hex terms, optionally counted
// from the current sector.
#pragma once
#include <cstdint>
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
// ShowPrompt, one typed line, ClearPromptLines; the line as typed.
std::string ReadPromptLine(Console& console, std::string_view prompt);

// Reads one term: optional sign, then decimal digits or "$" and hex digits.
bool ParseTerm(std::string_view term, std::int32_t& value);
// Evaluates a typed line as ReadNumber does; currentSector is the base of a
// leading signed term when relative is set. Always sets value.
bool EvaluateNumber(std::string_view line, bool relative, std::int32_t currentSector,
                    std::int32_t& value);
// The same in 64 bits, for drives of 2^31 sectors and more.
bool EvaluateNumber64(std::string_view line, bool relative, std::int64_t currentSector,
                      std::int64_t& value);
// ShowPrompt, one typed line, ClearPromptLines, EvaluateNumber.
bool ReadNumber(Console& console, std::string_view prompt, bool relative,
                std::int32_t currentSector, std::int32_t& value);

}  // namespace glim2
