/*
 * Converts between UTF-8 bytes and code points, one character at a time. DecodeUtf8 reads the
 * front of a view and reports how far the caller should move on; it looks at s[0] unchecked, so s
 * must not be empty. Utf8FromUtf16 joins surrogate pairs and hands each code point to AppendUtf8.
 */
#include "base/utf8.h"

namespace glim2 {

Utf8Result DecodeUtf8(std::string_view s, bool complete) {
  unsigned char lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) return {1, lead};
  std::size_t need = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  if (need == 0) return {1, std::nullopt};
  // Keeps the lead's own value bits: for need 3 the mask is 0Fh, so E2h leaves 2.
  char32_t c = lead & (0x7F >> need);
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= s.size()) return {complete ? i : 0, std::nullopt};
    unsigned char next = static_cast<unsigned char>(s[i]);
    // The offending byte is left out of the length, so the caller can read it as the start of the
    // next character.
    if ((next & 0xC0) != 0x80) return {i, std::nullopt};
    c = (c << 6) | (next & 0x3F);
  }
  bool overlong = (need == 3 && c < 0x800) || (need == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {need, std::nullopt};
  return {need, c};
}

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  static constexpr unsigned kLead[] = {0, 0xC0, 0xE0, 0xF0};
  int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  out += static_cast<char>(kLead[tail] | (c >> (6 * tail)));
  while (tail-- > 0) out += static_cast<char>(0x80 | ((c >> (6 * tail)) & 0x3F));
}

}  // namespace

std::string Utf8FromUtf16(std::span<const std::uint16_t> units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace glim2
