/*
 * A typed line becomes one signed number by being cut at its signs, each piece being read as a
 * term and the readable ones added up. The public functions only pick the width: the type of their
 * output reference selects 32 or 64 bits in the shared templates. EvaluateIn tries a piece as
 * typed and, if ParseTermIn refuses it, once more as hex, so a piece that reads as decimal stays
 * decimal. Unreadable pieces are skipped, and the line fails when none could be read.
 */
#include "base/number_grammar.h"

#include <limits>
#include <string>
#include <type_traits>

namespace glim2 {

std::optional<std::uint8_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

namespace {

// One term in the width of Number (32 or 64 bits): decimals within the signed
// range, hex as a bit pattern taken as signed, then negated for "-".
template <typename Number>
bool ParseTermIn(std::string_view term, Number& value) {
  using Pattern = std::make_unsigned_t<Number>;
  bool negative = false;
  if (!term.empty() && (term[0] == '+' || term[0] == '-')) {
    negative = term[0] == '-';
    term.remove_prefix(1);
  }
  Pattern base = 10;
  if (!term.empty() && term[0] == '$') {
    base = 16;
    term.remove_prefix(1);
  }
  if (term.empty()) return false;
  constexpr Pattern kAll = std::numeric_limits<Pattern>::max();
  Pattern magnitude = 0;
  for (char c : term) {
    std::optional<std::uint8_t> digit = HexDigitValue(c);
    if (!digit || *digit >= base) return false;
    const Pattern digitValue = *digit;
    // Tested before multiplying, since Pattern would wrap unnoticed. In 32 bits, FFFFFFFF passes
    // at its last digit because 0FFFFFFF equals (kAll - 15) / 16; one more digit fails.
    if (magnitude > (kAll - digitValue) / base) return false;
    magnitude = magnitude * base + digitValue;
  }
  if (base == 10) {
    // A minus allows one more: in 32 bits 2147483648 is refused, -2147483648 is read. Hex skips
    // this limit, so $FFFFFFFF gives -1.
    Pattern limit = static_cast<Pattern>(std::numeric_limits<Number>::max()) + (negative ? 1 : 0);
    if (magnitude > limit) return false;
  }
  value = static_cast<Number>(negative ? Pattern{0} - magnitude : magnitude);
  return true;
}

template <typename Number>
bool EvaluateIn(std::string_view line, bool relative, Number currentSector, Number& value) {
  using Pattern = std::make_unsigned_t<Number>;
  value = 0;
  bool result = false;
  int accepted = 0;
  std::string rest(line);
  // This end mark keeps the search for a cut inside rest; a '\r' already in the line ends it there
  // and drops what follows.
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
    // With current sector 100, "+5" gives 105 but "5+5" gives 10.
    if (relative && accepted == 0 && (term[0] == '+' || term[0] == '-')) value = currentSector;
    Number termValue = 0;
    bool read = ParseTermIn(term, termValue);
    if (!read) {
      std::string hex = term;
      // The "$" goes behind a sign, so "-1F" is read as "-$1F", which is -31.
      hex.insert((hex[0] == '+' || hex[0] == '-') ? 1 : 0, 1, '$');
      read = ParseTermIn(hex, termValue);
    }
    if (read) {
      // Sums wrap in the width of the arithmetic.
      value = static_cast<Number>(static_cast<Pattern>(value) + static_cast<Pattern>(termValue));
      ++accepted;
      result = true;
    }
  }
  return result;
}

}  // namespace

bool ParseTerm(std::string_view term, std::int32_t& value) { return ParseTermIn(term, value); }

bool EvaluateNumber(std::string_view line, bool relative, std::int32_t currentSector,
                    std::int32_t& value) {
  return EvaluateIn(line, relative, currentSector, value);
}

bool EvaluateNumber64(std::string_view line, bool relative, std::int64_t currentSector,
                      std::int64_t& value) {
  return EvaluateIn(line, relative, currentSector, value);
}

}  // namespace glim2
