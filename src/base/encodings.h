// The three readings of a sector's bytes (code page 866, Windows-1251,
// UTF-16LE) as code page 866 characters, and code page 866 upper-casing.
// Range rules, no tables; no result is ever a console control code (7, 8, 10, 13).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace glim2 {

std::uint8_t WinCharToDos(std::uint8_t c);
// Low byte of a character U+04xx; fallback when it is no letter (0: the byte itself).
std::uint8_t UniCharToDos(std::uint8_t low, std::uint8_t fallback);
// Encodings 1 (DOS) and 2 (Win); 3 shows the byte as in 1.
std::uint8_t ScreenChar(std::uint8_t c, std::uint8_t encoding);
// Encoding 3: the byte and the one after it in the sector (00h after byte 511).
std::uint8_t UniScreenChar(std::uint8_t c, std::uint8_t next);
std::uint8_t UpCaseChar(std::uint8_t c);
std::string UpCaseText(std::string_view text);

}  // namespace glim2
