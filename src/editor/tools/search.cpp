/*
 * Turns one search request into a drive scan: the typed or remembered string is expanded,
 * upper-cased, cut into a pattern table and compiled into the matcher that ScanDrive receives. The
 * string kept in program.searchText is both the default of the next prompt and the base of a "+"
 * extension.
 */
#include "editor/tools/search.h"

#include "base/cp866.h"
#include "base/encodings.h"
#include "editor/tools/scan_drive.h"
#include "editor/tools/search_patterns.h"
#include "editor/tools/search_sector.h"
#include "term/prompt.h"

namespace glim2 {

namespace {

std::string SearchPrompt(const std::string& searchText) {
  std::string prompt = "Строка для поиска"_dos;
  if (!searchText.empty()) prompt += " [" + searchText + "]";
  return prompt + ": ";
}

}  // namespace

void StartSearch(Program& program, bool again) {
  std::string typed = program.searchText;
  if (again)
    ClearPromptLines(program.console);
  else if (std::optional<std::string> line = ReadPromptLine(program.console, SearchPrompt(program.searchText)))
    typed = *line;
  else
    return;
  if (typed == "*") return;
  if (typed.empty()) typed = program.searchText;
  if (typed.empty()) return;
  std::string expanded = ExpandSearchString(typed, program.searchText);
  PatternTable table;
  int badValues = BuildPatternTable(UpCaseText(expanded), table);
  for (int i = 0; i < badValues; ++i) Bell(program);
  // Leaving before the assignment keeps the previous search string when the input gave no pattern,
  // such as "|".
  if (table.count == 0) return;
  program.searchText = expanded;
  ScanDrive(program, CompileMatcher(table));
}

}  // namespace glim2
