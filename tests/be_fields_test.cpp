// Big-endian fields read the most significant byte first, up to 8 bytes,
// and a byte past the end of the bytes given as 00h, as the little-endian ones do.
#include "base/be_fields.h"

#include <gtest/gtest.h>

#include <array>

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
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBe(bytes, c.field), c.value) << c.field.offset << "+" << int(c.field.width);
  static_assert(ReadBe(bytes, {0, 2}) == 0x5846);
  static_assert(End(BeField{0x20, 8}) == 0x28);
}

}  // namespace
}  // namespace glim2
