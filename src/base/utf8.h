// UTF-8, checked: the one decoder of the program, for the keys, the glyph
// table, the UTF-8 reading of a sector and the texts written to standard error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace glim2 {

// One character of UTF-8 at the start of s, checked: no overlong form, no
// surrogate, nothing above 10FFFFh. length 0: s ends before the character
// does and more bytes may come (only when not complete); otherwise length is
// how many bytes the character (or the invalid bytes) took, and codePoint is
// empty for invalid ones.
struct Utf8Result {
  std::size_t length = 0;
  std::optional<char32_t> codePoint;
};
Utf8Result DecodeUtf8(std::string_view s, bool complete);

// UTF-16 code units as UTF-8 (a host file name from a volume's long name); a
// surrogate without its pair becomes U+FFFD.
std::string Utf8FromUtf16(std::span<const std::uint16_t> units);

}  // namespace glim2
