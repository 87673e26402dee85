/*
 * Turns a field's bytes or number into text by its Shown kind, and joins label and value into a
 * line.
 */
#include "editor/views/field_text.h"

#include "base/cp866.h"
#include "base/number_format.h"

namespace glim2 {

// The hex kinds keep only the low bits of their width: 1234h as kHexByte shows 34. kBlank and
// kQuoted have no number form and give an empty text.
std::string NumberText(Shown shown, std::uint64_t value, int hexDigits) {
  switch (shown) {
    case Shown::kDecimal:
      return DecimalText(value);
    case Shown::kHexByte:
      return HexByte(static_cast<std::uint8_t>(value));
    case Shown::kHexWord:
      return HexWord(static_cast<std::uint16_t>(value));
    case Shown::kHexLong:
      return HexLong(static_cast<std::uint32_t>(value));
    case Shown::kDecimalHex:
      return DecimalText(value) + " / $" + HexDigits(value, hexDigits);
    case Shown::kBlank:
    case Shown::kQuoted:
      break;
  }
  return {};
}

std::string FieldText(std::span<const std::uint8_t> bytes, Field field, Shown shown) {
  if (shown == Shown::kQuoted) return "\"" + GlyphText(bytes, field) + "\"";
  return NumberText(shown, ReadLe64(bytes, field));
}

std::string FieldLine(std::string_view label, std::string_view value) {
  // An empty label drops the value too.
  if (label.empty()) return {};
  return DosText(label) + std::string(value);
}

}  // namespace glim2
