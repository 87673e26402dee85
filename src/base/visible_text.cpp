/*
 * Text is walked one decoded character at a time: controls and invalid bytes are written as hex
 * escapes, the rest is copied unchanged.
 */
#include "base/visible_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace glim2 {

namespace {

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (unsigned char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    out += escaped;
  }
}

// C0, DEL and C1: what a terminal may act on rather than show.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Passing true makes length at least 1 even for a sequence cut by the end; a 0 would keep this
    // loop from moving on.
    Utf8Result character = DecodeUtf8(text.substr(i), true);
    std::string_view bytes = text.substr(i, character.length);
    if (character.codePoint && !IsControl(*character.codePoint))
      out += bytes;
    else
      AppendEscaped(out, bytes);
    i += character.length;
  }
  return out;
}

}  // namespace glim2
