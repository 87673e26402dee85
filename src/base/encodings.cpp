/*
 * Maps single bytes to code page 866 by ranges, following the order of the Cyrillic letters in
 * each encoding. ScreenChar and UniScreenChar choose the mapping for display, and UpCaseText
 * applies UpCaseChar byte by byte.
 */
#include "base/encodings.h"

namespace glim2 {

std::uint8_t WinCharToDos(std::uint8_t c) {
  if (c < 0x80) return c;
  if (c == 0xA8) return 0xF0;  // Ё
  if (c == 0xB8) return 0xF1;  // ё
  if (c < 0xC0) return '.';
  // C0h-EFh land on 80h-AFh; the last sixteen letters, F0h-FFh, skip the box glyphs to E0h-EFh.
  if (c < 0xF0) return static_cast<std::uint8_t>(c - 0x40);
  return static_cast<std::uint8_t>(c - 0x10);
}

std::uint8_t UniCharToDos(std::uint8_t low, std::uint8_t fallback) {
  if (low == 0x01) return 0xF0;
  if (low >= 0x10 && low <= 0x3F) return static_cast<std::uint8_t>(low + 0x70);
  if (low >= 0x40 && low <= 0x4F) return static_cast<std::uint8_t>(low + 0xA0);
  if (low == 0x51) return 0xF1;
  return fallback != 0 ? fallback : low;
}

std::uint8_t ScreenChar(std::uint8_t c, std::uint8_t encoding) {
  if (c >= 0x20) return encoding == 2 ? WinCharToDos(c) : c;
  switch (c) {
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
      return '.';
    default:
      return c;
  }
}

// The bytes 10h 04h show as a letter (80h), then a blank for the high byte.
std::uint8_t UniScreenChar(std::uint8_t c, std::uint8_t next) {
  if (next == 0x04) return UniCharToDos(c, '.');
  if (c == 0x04) return ' ';
  return ScreenChar(c, 3);
}

std::uint8_t UpCaseChar(std::uint8_t c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<std::uint8_t>(c - 0x20);
  if (c >= 0xA0 && c <= 0xAF) return static_cast<std::uint8_t>(c - 0x20);
  // Lower case lies in two pieces, so E0h becomes 90h; F1h stays as it is.
  if (c >= 0xE0 && c <= 0xEF) return static_cast<std::uint8_t>(c - 0x50);
  return c;
}

std::string UpCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpCaseChar(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace glim2
