// The search string: the "+" expansion, the cut into alternatives at "|", and
// each alternative as a text pattern or, after "!", a list of byte values.
// Pure functions; the caller rings the bell for every byte value that had to
// be taken as 00h.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace glim2 {

constexpr int kMaxPatterns = 16;
constexpr std::size_t kMaxTextLength = 255;

// 1 to 255 bytes compared byte for byte against the upper-cased search image.
using SearchPattern = std::string;

struct PatternTable {
  std::array<SearchPattern, kMaxPatterns> slots;
  std::array<bool, kMaxPatterns> text{};  // from a text alternative, not a byte list
  std::uint8_t count = 0;
};

// A leading "+" appends the rest to the last search string as one more
// alternative; the result is cut to 255 characters like every text.
std::string ExpandSearchString(std::string_view typed, std::string_view searchText);

// Appends at most one pattern (nothing when the alternative is empty or the
// table is full). Returns how many byte values were neither decimal nor hex.
int ParseAlternative(std::string_view alternative, PatternTable& table);

// Empties the table and fills it from an upper-cased search string, one
// alternative per "|", left to right; alternatives beyond the 16th pattern are
// ignored. Returns how many byte values were neither decimal nor hex.
int BuildPatternTable(std::string_view upcased, PatternTable& table);

}  // namespace glim2
