// On-disk fields as (offset, width) pairs, read and written little-endian in
// one place: a table of Field is a little-endian structure's (FAT, exFAT,
// NTFS, ext, GPT); a big-endian one's (XFS, HFS+) is of BeField
// (base/be_fields.h), so that neither is read through the other's reader.
// A byte past the end of the bytes given reads as 00h and is never written,
// so no field can reach outside the sector it is read from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace glim2 {

struct Field {
  std::uint16_t offset;
  std::uint8_t width;  // 1, 2 or 4 for numbers (8 through ReadLe64); any count for texts
};

// The offset of the byte past the field: what a table's static_assert holds
// to the size of the structure it ends.
constexpr std::size_t End(Field field) { return std::size_t{field.offset} + field.width; }

// A field of a record that begins `start` bytes into the sector.
constexpr Field Within(std::size_t start, Field field) {
  return {static_cast<std::uint16_t>(start + field.offset), field.width};
}

constexpr std::uint32_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    std::size_t at = offset + i;
    value = (value << 8) | (at < bytes.size() ? bytes[at] : 0u);
  }
  return value;
}

constexpr std::uint32_t ReadLe(std::span<const std::uint8_t> bytes, Field field) {
  return ReadLe(bytes, field.offset, field.width);
}

// The 64-bit fields of the newer formats (exFAT lengths and offsets).
constexpr std::uint64_t ReadLe64(std::span<const std::uint8_t> bytes, Field field) {
  std::size_t low = field.width < 4 ? field.width : 4;
  return ReadLe(bytes, field.offset, low) |
         static_cast<std::uint64_t>(ReadLe(bytes, field.offset + 4u, field.width - low)) << 32;
}

// The writer of the same fields: the low `width` bytes of value (up to 8),
// the least significant first; a byte past the end of the bytes is left out.
constexpr void WriteLe(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width && offset + i < bytes.size(); ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bytes of a text field as they stand, except the four codes the console
// takes as controls (bell, backspace, line feed, carriage return), which
// become "." so that a name in a sector can neither ring nor move the cursor.
std::string GlyphText(std::span<const std::uint8_t> bytes, Field field);

}  // namespace glim2
