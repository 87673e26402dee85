#include "base/number_format.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/cp866.h"

namespace glim2 {
namespace {

TEST(NumberFormat, HexTextsKeepEveryDigitHighFirst) {
  EXPECT_EQ(HexDigit(0x3A), 'A');  // only the low four bits count
  EXPECT_EQ(HexDigit(0xF0), '0');
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xFF), "FF");
  EXPECT_EQ(HexWord(0x01F0), "01F0");
  EXPECT_EQ(HexWord(0xABCD), "ABCD");
  EXPECT_EQ(HexLong(0), "00000000");
  EXPECT_EQ(HexLong(0x12345678), "12345678");
  EXPECT_EQ(HexLong(static_cast<std::uint32_t>(-1)), "FFFFFFFF");
  EXPECT_EQ(HexLong(static_cast<std::uint32_t>(INT32_MIN)), "80000000");
}

struct MegabytesCase {
  std::int32_t sectors;
  const char* text;
};

TEST(NumberFormat, ByteCountTextKeepsToItsWidth) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0"},
      {9999999999, "9999999999"},
      {10000000000, "9'765.63Мб"},        // 19531250 sectors
      {10737418240, "10.49Гб"},              // 10 GiB: 20971520 sectors
      {std::uint64_t{1} << 40, "1'073.74Гб"}, // 1 TiB
      {std::uint64_t{1} << 50, "1'099.51Тб"}, // 1 PiB
      {10240000000000000000u, "10.00Эб"},    // 10 times 2000 * 10^15 sectors
      {UINT64_MAX, "18.01Эб"},
  };
  for (const Case& c : cases) {
    std::string text = ByteCountText(c.bytes, 10);
    EXPECT_EQ(text, Cp866FromUtf8(c.text)) << c.bytes;
    EXPECT_LE(text.size(), 10u) << c.bytes;
  }
}

TEST(NumberFormat, MegabytesTextOfTwoThousandSectorUnits) {
  const MegabytesCase cases[] = {
      {0, "      0.00"},           {1, "      0.00"},        // 0.0005 rounds down
      {10, "      0.01"},                                    // 0.005 is halfway: away from zero
      {30, "      0.02"},                                    // 0.015
      {720, "      0.36"},         {1999989, "    999.99"},  // 999.9945
      {1999990, "  1'000.00"},                               // 999.995, halfway
      {1999999, "  1'000.00"},                               // 999.9995
      {2000000, "  1'000.00"},     {156301480, " 78'150.74"},
      {312581800, "156'290.90"},   {1999999989, "999'999.99"},  // the last count of six integer digits
      {1999999990, "1000'000.00"},                              // rounds up to seven
      {INT32_MAX, "1073'741.82"},                               // seven integer digits: 11 characters
      {-1, "     -0.00"},                                       // the sign stays when the value rounds to 0
      {-10, "     -0.01"},         {-30, "     -0.02"},
      {-1999980, "  -'999.99"},  // the minus sign stands at the thousands place
      {-2000000, " -1'000.00"},    {INT32_MIN, "-1073'741.82"},  // the longest text: 12 characters
  };
  for (const auto& c : cases) EXPECT_EQ(MegabytesText(c.sectors), c.text) << c.sectors;
}

}  // namespace
}  // namespace glim2
