#include "screen/utf8_reading.h"

#include <optional>

#include "screen/cp866.h"
#include "screen/encodings.h"

namespace glim2 {
namespace {

bool Continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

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
  // Of the code page's picture glyphs for control codes (☺ for 01h and the
  // like) none counts: those codes are no text.
  std::optional<std::uint8_t> code = Cp866FromCodePoint(point);
  return {lead.length, code && *code >= 0x80 ? *code : -1};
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
