#include "screen/utf8_reading.h"

#include <array>
#include <string_view>

#include "screen/cp866.h"
#include "screen/encodings.h"

namespace glim2 {
namespace {

bool Continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Every character of the code page's upper half lies below U+2600 (the last,
// ■, is U+25A0), so one flat table answers every lookup.
constexpr char32_t kTableEnd = 0x2600;

// Code point to code page 866 code for the codes 80h-FFh; 0 for none (no
// code point of two bytes or more maps below 80h).
const std::array<std::uint8_t, kTableEnd>& UpperHalf() {
  static const std::array<std::uint8_t, kTableEnd> table = [] {
    std::array<std::uint8_t, kTableEnd> t{};
    for (int code = 0x80; code <= 0xFF; ++code) {
      std::string_view glyph = Cp866Glyph(static_cast<std::uint8_t>(code));
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(glyph.data());
      char32_t point = 0;
      // The glyphs are the code page's own characters, valid UTF-8 of 2 or 3 bytes.
      if (glyph.size() == 2) point = (bytes[0] & 0x1Fu) << 6 | (bytes[1] & 0x3Fu);
      if (glyph.size() == 3) point = (bytes[0] & 0x0Fu) << 12 | (bytes[1] & 0x3Fu) << 6 | (bytes[2] & 0x3Fu);
      if (point >= 0x80 && point < kTableEnd) t[point] = static_cast<std::uint8_t>(code);
    }
    return t;
  }();
  return table;
}

// Length of the sequence a lead byte starts and the range its second byte
// must lie in (Unicode's table of well-formed sequences); length 0: no lead.
struct Lead {
  int length;
  std::uint8_t low, high;
};

Lead LeadOf(std::uint8_t b) {
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

Utf8Sequence Utf8SequenceAt(const std::uint8_t* bytes, int size, int at) {
  const std::uint8_t b = bytes[at];
  if (b < 0x80) return {1, b};
  const Lead lead = LeadOf(b);
  if (lead.length == 0 || at + lead.length > size) return {};
  if (bytes[at + 1] < lead.low || bytes[at + 1] > lead.high) return {};
  char32_t point = b & (0x7Fu >> lead.length);
  for (int k = 1; k < lead.length; ++k) {
    if (!Continuation(bytes[at + k])) return {};
    point = point << 6 | (bytes[at + k] & 0x3Fu);
  }
  std::uint8_t code = point < kTableEnd ? UpperHalf()[point] : 0;
  return {lead.length, code != 0 ? code : -1};
}

std::uint8_t Utf8ScreenChar(const std::uint8_t* bytes, int size, int at) {
  const std::uint8_t b = bytes[at];
  if (b < 0x80) return ScreenChar(b, 1);
  if (!Continuation(b)) {
    const int code = Utf8SequenceAt(bytes, size, at).code;
    return code >= 0 ? static_cast<std::uint8_t>(code) : '.';
  }
  // A following byte belongs to the sequence of the nearest lead before it,
  // if that one is valid and reaches this far (at most three bytes back).
  for (int back = 1; back <= 3 && at - back >= 0; ++back) {
    if (Continuation(bytes[at - back])) continue;
    Utf8Sequence s = Utf8SequenceAt(bytes, size, at - back);
    return s.length > back && s.code >= 0 ? ' ' : '.';
  }
  return '.';
}

}  // namespace glim2
