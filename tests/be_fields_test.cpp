// Big-endian fields read the most significant byte first, up to 8 bytes,
// and a byte past the end of the bytes given as 00h, as the little-endian ones do;
// the writer of the XFS numbers writes what the reader reads back.
#include "base/be_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace glim2 {
namespace {

TEST(BeFields, MostSignificantFirstAndZerosPastTheEnd) {
  constexpr std::array<std::uint8_t, 10> bytes = {0x58, 0x46, 0x53, 0x42, 0x00, 0x00, 0x10, 0x00, 0x01, 0x02};
  struct Case {
    BeField field;
    std::uint64_t value;
  };
  const Case cases[] = {
      {{0, 4}, 0x58465342},          // XFS's "XFSB" as a number
      {{4, 4}, 0x1000},              // sb_blocksize 4096
      {{2, 8}, 0x5342000010000102},  // a 64-bit count
      {{8, 4}, 0x01020000},          // two bytes past the end read as 00h
      {{12, 2}, 0},                  // wholly past it
      {{9, 1}, 0x02},
      {Within(2, {1, 2}), 0x4200},  // a field of a record that begins two bytes in
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBe(bytes, c.field), c.value) << c.field.offset << "+" << int(c.field.width);
  static_assert(ReadBe(bytes, {0, 2}) == 0x5846);
  static_assert(End(BeField{0x20, 8}) == 0x28);
}

TEST(BeFields, WhatWriteBeWritesReadBeReadsBackAndNothingPastTheEnd) {
  std::array<std::uint8_t, 12> bytes{};
  WriteBe(bytes, BeField{0, 8}, 0x1122334455667788ull);
  WriteBe(bytes, BeField{8, 2}, 0xABCD);
  WriteBe(bytes, BeField{10, 4}, 0xEEFF0102);
  EXPECT_EQ(ReadBe(bytes, BeField{0, 8}), 0x1122334455667788ull);
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(ReadBe(bytes, BeField{8, 2}), 0xABCDu);
  EXPECT_EQ(bytes[10], 0xEE);
  EXPECT_EQ(bytes[11], 0xFF);
}

}  // namespace
}  // namespace glim2
