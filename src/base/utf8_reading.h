// The fourth reading of a sector's bytes: UTF-8. Only characters that code
// page 866 has count as text; a sequence must be valid (no overlong form, no
// surrogate, nothing beyond U+10FFFF) and lie wholly inside the bytes given.
#pragma once
#include <cstdint>

namespace glim2 {

struct Utf8Sequence {
  int length = 0;  // 0: no valid sequence starts here
  int code = -1;   // its code page 866 code, -1 when the code page lacks it
};

// The sequence that starts at bytes[at], among the first `size` bytes.
// A byte below 80h is a sequence of its own, its code the byte itself.
Utf8Sequence Utf8SequenceAt(const std::uint8_t* bytes, int size, int at);

// Encoding 4, one cell per byte: a character of the code page on its first
// byte and blanks on the following ones; bytes below 80h as in encoding 1;
// "." for every other byte. A sequence is judged across row ends.
std::uint8_t Utf8ScreenChar(const std::uint8_t* bytes, int size, int at);

}  // namespace glim2
