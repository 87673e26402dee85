#include "base/utf8_reading.h"

#include <optional>

#include "base/cp866.h"
#include "base/encodings.h"

namespace glim2 {
namespace {

bool Continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Sequence Utf8SequenceAt(const std::uint8_t* bytes, int size, int at) {
  const std::uint8_t b = bytes[at];
  if (b < 0x80) return {1, b};
  // A sequence cut by the end of the bytes is no character.
  const Utf8Result decoded =
      DecodeUtf8({reinterpret_cast<const char*>(bytes + at), static_cast<std::size_t>(size - at)}, true);
  if (!decoded.codePoint) return {};
  // Of the code page's picture glyphs for control codes (☺ for 01h and the
  // like) none counts: those codes are no text.
  std::optional<std::uint8_t> code = Cp866FromCodePoint(*decoded.codePoint);
  return {static_cast<int>(decoded.length), code && *code >= 0x80 ? *code : -1};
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
