// The grammar of typed numbers: hex digits, terms (decimal, or "$" and hex
// digits) and sums of them, optionally counted from the current sector. Pure
// functions; the prompt line and the key handlers read their numbers here.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace glim2 {

// The value of a hex digit, "a"-"f" as "A"-"F"; none for anything else.
std::optional<std::uint8_t> HexDigitValue(char c);

// Reads one term: optional sign, then decimal digits or "$" and hex digits.
bool ParseTerm(std::string_view term, std::int32_t& value);
// Evaluates a typed line as ReadNumber does; currentSector is the base of a
// leading signed term when relative is set. Always sets value.
bool EvaluateNumber(std::string_view line, bool relative, std::int32_t currentSector,
                    std::int32_t& value);
// The same in 64 bits, for drives of 2^31 sectors and more.
bool EvaluateNumber64(std::string_view line, bool relative, std::int64_t currentSector,
                      std::int64_t& value);

}  // namespace glim2
