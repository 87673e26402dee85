/*
 * Builds a text of exactly the field's width, byte by byte, so a short sector pads it with 00h.
 */
#include "base/le_fields.h"

#include "base/cp866.h"

namespace glim2 {

std::string GlyphText(std::span<const std::uint8_t> bytes, Field field) {
  std::string text;
  for (std::size_t i = 0; i < field.width; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(ReadLe(bytes, field.offset + i, 1));
    text += IsConsoleControl(c) ? '.' : static_cast<char>(c);
  }
  return text;
}

}  // namespace glim2
