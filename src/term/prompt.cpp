/*
 * All prompts start from ShowPrompt, which empties both rows first, so an earlier text that ran on
 * into row 25 leaves nothing behind.
 */
#include "term/prompt.h"

#include "base/number_grammar.h"

namespace glim2 {

void ClearPromptLines(Console& console) {
  console.MoveCursor(1, 25);
  console.ClearToEndOfRow();
  console.MoveCursor(1, 24);
  console.ClearToEndOfRow();
}

void ShowPrompt(Console& console, std::string_view text) {
  ClearPromptLines(console);
  console.MoveCursor(2, 24);
  console.Write(text);
}

bool AnsweredWith(Console& console, std::string_view question, char letter) {
  ShowPrompt(console, question);
  KeyCode key = console.ReadKey();
  // For 'Y' (65) the second test is against 65 - 65 + 97, 'y'. Extended keys and kEndOfInput lie
  // above 255 and match neither, so ended input counts as the other answer.
  return IsCharacter(key, letter) || IsCharacter(key, static_cast<char>(letter - 'A' + 'a'));
}

std::optional<std::string> ReadPromptLine(Console& console, std::string_view prompt) {
  ShowPrompt(console, prompt);
  std::optional<std::string> line = console.ReadLine();
  ClearPromptLines(console);
  return line;
}

bool ReadNumber(Console& console, std::string_view prompt, bool relative,
                std::int32_t currentSector, std::int32_t& value) {
  std::optional<std::string> line = ReadPromptLine(console, prompt);
  if (!line) {
    // Ended input still leaves a defined number behind.
    value = 0;
    return false;
  }
  return EvaluateNumber(*line, relative, currentSector, value);
}

}  // namespace glim2
