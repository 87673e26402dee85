// The values of the field-list views (boot sector, exFAT boot sector, GPT
// header, partition entry) as text: the kinds they all show stand here once;
// a view adds only the texts of its own (checksums, type names, sizes).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/le_fields.h"

namespace glim2 {

enum class Shown : std::uint8_t {
  kBlank,       // an empty line
  kQuoted,      // a text field between double quotes
  kDecimal,
  kHexByte,     // 2 hex digits
  kHexWord,     // 4
  kHexLong,     // 8
  kDecimalHex,  // "N / $" and its hex digits
};

// A number as `shown` has it; the hex part of kDecimalHex in `hexDigits` digits.
std::string NumberText(Shown shown, std::uint64_t value, int hexDigits = 8);
// A field of `bytes` as `shown` has it: its bytes between quotes, or its
// number read little-endian.
std::string FieldText(std::span<const std::uint8_t> bytes, Field field, Shown shown);
// A line of the list: the label (UTF-8 in the source) and the value's text;
// an empty label makes an empty line.
std::string FieldLine(std::string_view label, std::string_view value);

}  // namespace glim2
