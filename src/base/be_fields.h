// The fields of big-endian structures (XFS, HFS+) as (offset, width) pairs,
// read in one place the most significant byte first; a table of BeField says
// so by its type, and ReadLe does not take one. A byte past the end of the
// bytes given reads as 00h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace glim2 {

struct BeField {
  std::uint16_t offset;
  std::uint8_t width;  // 1 to 8
};

constexpr std::size_t End(BeField field) { return std::size_t{field.offset} + field.width; }

constexpr std::uint64_t ReadBe(std::span<const std::uint8_t> bytes, BeField field) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < field.width; ++i) {
    const std::size_t at = std::size_t{field.offset} + i;
    value = (value << 8) | (at < bytes.size() ? bytes[at] : 0u);
  }
  return value;
}

}  // namespace glim2
