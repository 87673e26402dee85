// Big-endian fields: the reader and writer of the XFS numbers.
#include "base/be_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace glim2 {
namespace {

TEST(BeFields, ReadBeTakesTheHighByteFirstAndZerosPastTheEnd) {
  const std::array<std::uint8_t, 6> bytes{0x58, 0x46, 0x53, 0x42, 0x01, 0x02};
  struct Case {
    const char* name;
    BeField field;
    std::uint64_t value;
  };
  const Case cases[] = {
      {"one byte", {4, 1}, 0x01},
      {"a long", {0, 4}, 0x58465342},
      {"six bytes", {0, 6}, 0x584653420102ull},
      {"cut by the end", {4, 4}, 0x01020000},
      {"wholly past the end", {6, 8}, 0},
      {"within a record", Within(2, {1, 2}), 0x4201},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBe(bytes, c.field), c.value) << c.name;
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
