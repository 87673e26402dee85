// The fields of big-endian structures (XFS, HFS+) as (offset, width) pairs,
// read and written in one place the most significant byte first, in the
// manner of le_fields.h; a table of BeField says so by its type, and ReadLe
// does not take one. A byte past the end of the bytes given reads as 00h and
// is never written, so no field can reach outside its structure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace glim2 {

struct BeField {
  std::uint16_t offset;
  std::uint8_t width;  // 1 to 8 for numbers; any count for texts and byte strings
};

constexpr std::size_t End(BeField field) { return std::size_t{field.offset} + field.width; }

// A field of a record that begins `start` bytes into the structure.
constexpr BeField Within(std::size_t start, BeField field) {
  return {static_cast<std::uint16_t>(start + field.offset), field.width};
}

// The `width` bytes (up to 8) at `offset`, the most significant first.
constexpr std::uint64_t ReadBe(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = offset + i;
    value = (value << 8) | (at < bytes.size() ? bytes[at] : 0u);
  }
  return value;
}

constexpr std::uint64_t ReadBe(std::span<const std::uint8_t> bytes, BeField field) {
  return ReadBe(bytes, field.offset, field.width);
}

// The writer of the same fields: the low `width` bytes of value, the most
// significant first; a byte past the end of the bytes is left out.
constexpr void WriteBe(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i)
    if (offset + i < bytes.size()) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

constexpr void WriteBe(std::span<std::uint8_t> bytes, BeField field, std::uint64_t value) {
  WriteBe(bytes, field.offset, field.width, value);
}

}  // namespace glim2
