#include "term/prompt.h"

#include "base/number_grammar.h"

namespace glim2 {
namespace {

constexpr int kPromptColumn = 2;
constexpr int kPromptRow = 24;
// Row 24 from the prompt's column: a line prompt leaves row 25 to the typed line.
constexpr std::size_t kLinePromptRoom = kScreenColumns - kPromptColumn + 1;

}  // namespace

std::string FitPromptText(std::string_view text, std::size_t room) {
  std::string cells, bells;
  for (char c : text) (c == '\a' ? bells : cells) += c;
  if (cells.size() <= room) return std::string(text);
  if (room == 0) return bells;
  const std::size_t tail = (room - 1) / 2;
  return cells.substr(0, room - 1 - tail) + "~" + cells.substr(cells.size() - tail) + bells;
}

void WriteOnPromptRows(Console& console, int column, int row, std::string_view text) {
  const std::string fitted = FitPromptText(text, CellsBeforeScroll(column, row));
  console.MoveCursor(column, row);
  // A text longer than its row goes on in the next one from its last blank
  // that fits, so that no word is cut ("занят/а"), where the rest then fits;
  // the blank stands in the next row's first column, the rest under the text.
  const std::size_t rowCells = static_cast<std::size_t>(kScreenColumns - column + 1);
  std::size_t cells = 0, blank = std::string::npos, blankCell = 0;
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    if (fitted[i] == '\a') continue;
    if (fitted[i] == ' ' && cells > 0 && cells <= rowCells) blank = i, blankCell = cells;
    ++cells;
  }
  if (row < kScreenRows && cells > rowCells && blank != std::string::npos &&
      cells - blankCell <= CellsBeforeScroll(1, row + 1)) {
    console.Write(fitted.substr(0, blank));
    console.MoveCursor(1, row + 1);
    console.Write(fitted.substr(blank));
    return;
  }
  console.Write(fitted);
}

void ClearPromptLines(Console& console) {
  console.MoveCursor(1, 25);
  console.ClearToEndOfRow();
  console.MoveCursor(1, 24);
  console.ClearToEndOfRow();
}

void ShowPrompt(Console& console, std::string_view text) {
  ClearPromptLines(console);
  WriteOnPromptRows(console, kPromptColumn, kPromptRow, text);
}

bool AnsweredWith(Console& console, std::string_view question, char letter) {
  ShowPrompt(console, question);
  KeyCode key = console.ReadKey();
  // For 'Y' (65) the second test is against 65 - 65 + 97, 'y'. Extended keys and kEndOfInput lie
  // above 255 and match neither, so ended input counts as the other answer.
  return IsCharacter(key, letter) || IsCharacter(key, static_cast<char>(letter - 'A' + 'a'));
}

std::optional<std::string> ReadPromptLine(Console& console, std::string_view prompt) {
  ShowPrompt(console, FitPromptText(prompt, kLinePromptRoom));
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
