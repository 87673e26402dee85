// Little-endian fields: the one reader and writer of every on-disk number.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "base/le_fields.h"

namespace glim2 {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

TEST(LeFields, WriteLeWritesTheLowBytesFirstAndNothingPastTheEnd) {
  struct Case {
    const char* name;
    std::size_t offset, width;
    std::uint64_t value;
    Bytes bytes;
  };
  // The field of width 4 at offset 4 has room for two bytes, so 04 and 03 of 0x01020304 land in
  // bytes 4 and 5 and the upper two are dropped.
  const Case cases[] = {
      {"one byte", 1, 1, 0x1234, {0xEE, 0x34, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"a word", 0, 2, 0xA1B2, {0xB2, 0xA1, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"a long", 2, 4, 0x01020304, {0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01}},
      {"cut by the end", 4, 4, 0x01020304, {0xEE, 0xEE, 0xEE, 0xEE, 0x04, 0x03}},
      {"wholly past the end", 6, 2, 0xFFFF, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"the high half of 64 bits", 0, 6, 0x0000050403020100ull, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05}},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    // The EE filler makes a write outside the field show up, since the whole array is compared.
    bytes.fill(0xEE);
    WriteLe(bytes, c.offset, c.width, c.value);
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(LeFields, WhatWriteLeWritesReadLeReadsBack) {
  std::array<std::uint8_t, 12> bytes{};
  WriteLe(bytes, 0, 8, 0x8877665544332211ull);
  WriteLe(bytes, 8, 4, 0xCAFEF00D);
  EXPECT_EQ(ReadLe64(bytes, {0, 8}), 0x8877665544332211ull);
  EXPECT_EQ(ReadLe(bytes, 8, 4), 0xCAFEF00Du);
  // 0xCAFEF00D stands in bytes 8 to 11 as 0D F0 FE CA, so a read of four bytes from offset 10
  // finds FE CA and gives 0xCAFE.
  EXPECT_EQ(ReadLe(bytes, 10, 4), 0xCAFEu);  // past the end reads as 00h
}

}  // namespace
}  // namespace glim2
