/*
 * Turns a search string into a table of byte patterns in two stages. ExpandSearchString resolves a
 * leading "+" against the previous string; BuildPatternTable then cuts the upper-cased result at
 * each bar and hands the pieces to ParseAlternative, adding up the bad byte values.
 */
#include "editor/tools/search_patterns.h"

#include "base/number_grammar.h"

namespace glim2 {

std::string ExpandSearchString(std::string_view typed, std::string_view searchText) {
  if (typed.empty() || typed[0] != '+') return std::string(typed);
  std::string expanded(searchText);
  // With "ab" stored, "+cd" gives "ab|cd"; a stored "ab|" gets no second bar.
  if (!expanded.empty() && expanded.back() != '|') expanded += '|';
  expanded += typed.substr(1);
  if (expanded.size() > kMaxTextLength) expanded.resize(kMaxTextLength);
  return expanded;
}

namespace {

// A token is decimal when it reads as such in full, else hexadecimal with a
// "$" put in front of it, sign included; false when it is neither.
bool ParseByteToken(std::string_view token, std::uint8_t& byte) {
  std::int32_t value = 0;
  if (!ParseTerm(token, value) && !ParseTerm("$" + std::string(token), value)) return false;
  // Only the low byte is kept, so 300 (12Ch) becomes 2Ch.
  byte = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
  return true;
}

// Tokens are separated by blanks and commas.
int ParseByteList(std::string_view list, SearchPattern& pattern) {
  int bad = 0;
  std::size_t at = 0;
  auto separator = [](char c) { return c == ' ' || c == ','; };
  while (at < list.size()) {
    while (at < list.size() && separator(list[at])) ++at;
    if (at == list.size()) break;
    std::size_t end = at;
    while (end < list.size() && !separator(list[end])) ++end;
    std::uint8_t byte = 0;
    if (!ParseByteToken(list.substr(at, end - at), byte)) ++bad;
    // A bad token still adds its 00h, so the bytes after it keep their distance from the start of
    // the pattern.
    pattern += static_cast<char>(byte);
    at = end;
  }
  return bad;
}

}  // namespace

int ParseAlternative(std::string_view alternative, PatternTable& table) {
  if (alternative.empty() || table.count >= kMaxPatterns) return 0;
  SearchPattern pattern;
  int bad = 0;
  if (alternative[0] == '!')
    bad = ParseByteList(alternative.substr(1), pattern);
  else
    pattern = alternative;
  // A "!" followed by nothing but separators takes no slot.
  if (pattern.empty()) return bad;
  table.text[table.count] = alternative[0] != '!';
  table.slots[table.count++] = std::move(pattern);
  return bad;
}

int BuildPatternTable(std::string_view upcased, PatternTable& table) {
  table.count = 0;
  int bad = 0;
  for (;;) {
    std::size_t bar = upcased.find('|');
    // After the last bar, find gives npos and substr takes the whole rest.
    bad += ParseAlternative(upcased.substr(0, bar), table);
    if (bar == std::string_view::npos) break;
    upcased.remove_prefix(bar + 1);
  }
  return bad;
}

}  // namespace glim2
