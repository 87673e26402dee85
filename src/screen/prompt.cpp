/*
 * Asks questions on the two bottom screen rows and turns typed answers into signed 32-bit numbers.
 * Both rows are cleared before a prompt; only a line prompt clears them again once answered. A
 * typed number goes from the line reader to an evaluator that adds up signed terms, trying each as
 * written and then as hex.
 */
#include "screen/prompt.h"

#include <cstdint>
#include <limits>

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
  // The lower-case form is found by offset, so `letter` must be a capital A to Z: 'Y' also accepts
  // 'y'.
  return IsCharacter(key, letter) || IsCharacter(key, static_cast<char>(letter - 'A' + 'a'));
}

std::string ReadPromptLine(Console& console, std::string_view prompt) {
  ShowPrompt(console, prompt);
  std::string line = console.ReadLine();
  ClearPromptLines(console);
  return line;
}

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v;
}

}  // namespace

bool ParseTerm(std::string_view term, std::int32_t& value) {
  bool negative = false;
  if (!term.empty() && (term[0] == '+' || term[0] == '-')) {
    negative = term[0] == '-';
    term.remove_prefix(1);
  }
  int base = 10;
  if (!term.empty() && term[0] == '$') {
    base = 16;
    term.remove_prefix(1);
  }
  if (term.empty()) return false;
  std::uint64_t magnitude = 0;
  for (char c : term) {
    int digit = DigitValue(c, base);
    if (digit < 0) return false;
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
    // Tested after every digit, so the 64-bit product cannot overflow however long the term is.
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // A signed 32-bit range: -2147483648 to 2147483647.
    std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit) return false;
    // Negated as unsigned, since 2147483648 has no positive signed 32-bit form.
    value = static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                               : static_cast<std::uint32_t>(magnitude));
    return true;
  }
  // Hex: a 32-bit pattern taken as signed, then negated for "-".
  auto pattern = static_cast<std::uint32_t>(magnitude);
  // $FFFFFFFF gives -1, and -$FFFFFFFF gives 1.
  value = static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
  return true;
}

bool EvaluateNumber(std::string_view line, bool relative, std::int32_t currentSector,
                    std::int32_t& value) {
  value = 0;
  bool result = false;
  int accepted = 0;
  std::string rest(line);
  // This end mark stops the scan below, so rest[cut] is in range even for an empty line.
  rest += '\r';
  while (!rest.empty()) {
    // The line is cut before every "+" and "-" but one that begins the rest.
    std::size_t cut = 0;
    while (cut < rest.size()) {
      char c = rest[cut];
      if (c == '\r' || (cut > 0 && (c == '+' || c == '-'))) break;
      ++cut;
    }
    std::string term = rest.substr(0, cut);
    if (rest[cut] == '\r')
      rest.clear();
    else
      rest.erase(0, cut);

    std::erase(term, ' ');
    if (term.empty()) continue;
    // With current sector 100, "+5" gives 105 but "5+5" gives 10: only a sign before the first
    // accepted term counts from the sector.
    if (relative && accepted == 0 && (term[0] == '+' || term[0] == '-')) value = currentSector;
    std::int32_t termValue = 0;
    bool read = ParseTerm(term, termValue);
    if (!read) {
      std::string hex = term;
      // The "$" goes after a sign: "-1F" fails as decimal, becomes "-$1F" and reads as -31.
      hex.insert((hex[0] == '+' || hex[0] == '-') ? 1 : 0, 1, '$');
      read = ParseTerm(hex, termValue);
    }
    if (read) {
      // Unsigned addition lets the sum wrap at 32 bits without signed overflow.
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                        static_cast<std::uint32_t>(termValue));
      ++accepted;
      result = true;
    }
  }
  return result;
}

bool ReadNumber(Console& console, std::string_view prompt, bool relative,
                std::int32_t currentSector, std::int32_t& value) {
  std::string line = ReadPromptLine(console, prompt);
  return EvaluateNumber(line, relative, currentSector, value);
}

}  // namespace glim2
