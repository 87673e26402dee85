/*
 * Checks the conversions of single bytes, byte pairs and text into code page 866, mostly through
 * tables of inputs and expected outputs taken at the edges of each range. The screen functions add
 * a filter on top of the conversions, and an exhaustive loop confirms that no input gets a control
 * code past it.
 */
#include "base/encodings.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/cp866.h"

namespace glim2 {
namespace {

struct ByteCase {
  std::uint8_t in;
  std::uint8_t out;
};

TEST(Encodings, WinCharToDos) {
  // Two shifts cover the alphabet: C0h to EFh lose 40h, F0h to FFh lose 10h, so DFh gives 9Fh and
  // F0h gives E0h. A8h and B8h are mapped apart from these.
  const ByteCase cases[] = {{0x00, 0x00}, {0x41, 0x41}, {0x7F, 0x7F}, {0x80, '.'},  {0xA7, '.'},
                            {0xA8, 0xF0}, {0xB8, 0xF1}, {0xBF, '.'},  {0xC0, 0x80}, {0xDF, 0x9F},
                            {0xE0, 0xA0}, {0xEF, 0xAF}, {0xF0, 0xE0}, {0xFF, 0xEF}};
  for (const auto& c : cases) EXPECT_EQ(WinCharToDos(c.in), c.out) << int{c.in};
}

TEST(Encodings, UniCharToDosWithBothFallbacks) {
  // {low byte, with fallback ".", with fallback 0}
  struct Case {
    std::uint8_t low, dot, zero;
  };
  // The byte is the low half of a U+04xx character: 10h to 3Fh gain 70h, 40h to 4Fh gain A0h. A
  // fallback of 0 means "return the byte itself", so 50h stays 50h and does not become 0.
  const Case cases[] = {{0x00, '.', 0x00},  {0x01, 0xF0, 0xF0}, {0x0F, '.', 0x0F},  {0x10, 0x80, 0x80},
                        {0x3F, 0xAF, 0xAF}, {0x40, 0xE0, 0xE0}, {0x4F, 0xEF, 0xEF}, {0x50, '.', 0x50},
                        {0x51, 0xF1, 0xF1}, {0x52, '.', 0x52},  {0xFF, '.', 0xFF}};
  for (const auto& c : cases) {
    EXPECT_EQ(UniCharToDos(c.low, '.'), c.dot) << int{c.low};
    EXPECT_EQ(UniCharToDos(c.low, 0), c.zero) << int{c.low};
  }
}

TEST(Encodings, ScreenCharFiltersTheFiveControlCodes) {
  const ByteCase dos[] = {{0x00, 0x00}, {0x06, 0x06}, {0x07, '.'},  {0x08, '.'}, {0x09, '.'},
                          {0x0A, '.'},  {0x0B, 0x0B}, {0x0C, 0x0C}, {0x0D, '.'}, {0x1B, 0x1B},
                          {0x20, 0x20}, {0x98, 0x98}, {0xC0, 0xC0}, {0xFF, 0xFF}};
  for (const auto& c : dos) EXPECT_EQ(ScreenChar(c.in, 1), c.out) << int{c.in};
  const ByteCase win[] = {{0xC0, 0x80}, {0x98, '.'}, {0x0A, '.'}, {0x0B, 0x0B}, {0xB8, 0xF1}};
  for (const auto& c : win) EXPECT_EQ(ScreenChar(c.in, 2), c.out) << int{c.in};
  // A single byte in encoding 3 passes unchanged, since a letter can be told only with its
  // successor, which UniScreenChar takes.
  EXPECT_EQ(ScreenChar(0xC0, 3), 0xC0);
}

// The character column of a run of bytes in encoding 3, each byte with its successor.
std::vector<std::uint8_t> UniColumn(const std::vector<std::uint8_t>& bytes, std::uint8_t after) {
  std::vector<std::uint8_t> column;
  // The last byte has no successor in the run, so `after` stands for the byte behind it.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    column.push_back(UniScreenChar(bytes[i], i + 1 < bytes.size() ? bytes[i + 1] : after));
  return column;
}

TEST(Encodings, UniScreenCharJudgesEveryOffsetByItself) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint8_t after;
    std::vector<std::uint8_t> shown;
  };
  // In the first case 1Fh sees 04h next and becomes 8Fh; that 04h sees 40h, forms no letter and
  // turns into a blank.
  const Case cases[] = {
      {{0x1F, 0x04, 0x40, 0x04}, 0x00, {0x8F, ' ', 0xE0, ' '}},  // П р
      {{0x41, 0x00, 0x42, 0x00}, 0x00, {'A', 0x00, 'B', 0x00}},  // Latin: 00h between
      {{0x04, 0x41}, 0x00, {' ', 'A'}},                          // a lone high byte
      {{0x04, 0x04}, 0x00, {'.', ' '}},                          // 04h as a low byte: no letter
      {{0x0A, 0x0D, 0x07}, 0x00, {'.', '.', '.'}},
      {{0x01, 0x04, 0x51, 0x04}, 0x00, {0xF0, ' ', 0xF1, ' '}},  // Ё ё
      {{0x3F}, 0x04, {0xAF}},                                    // the pair runs on past the run
  };
  for (const auto& c : cases) EXPECT_EQ(UniColumn(c.bytes, c.after), c.shown);
}

TEST(Encodings, NoByteOrPairBecomesAConsoleControlCode) {
  auto control = [](std::uint8_t c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13; };
  for (int c = 0; c < 256; ++c) {
    auto byte = static_cast<std::uint8_t>(c);
    EXPECT_FALSE(control(ScreenChar(byte, 1))) << c;
    EXPECT_FALSE(control(ScreenChar(byte, 2))) << c;
    EXPECT_FALSE(control(ScreenChar(byte, 3))) << c;
    for (int next = 0; next < 256; ++next)
      if (control(UniScreenChar(byte, static_cast<std::uint8_t>(next)))) ADD_FAILURE() << c << " " << next;
  }
}

TEST(Encodings, UpCaseChar) {
  // Latin and A0h to AFh lose 20h, but E0h to EFh lose 50h, because the lower-case letters lie in
  // two separate blocks. F1h has its capital at F0h and is still left alone.
  const ByteCase cases[] = {{0x61, 0x41}, {0x7A, 0x5A}, {0x7B, 0x7B}, {0x41, 0x41},
                            {0xA0, 0x80}, {0xAF, 0x8F}, {0xB0, 0xB0}, {0xE0, 0x90},
                            {0xEF, 0x9F}, {0xF0, 0xF0}, {0xF1, 0xF1}, {0x80, 0x80}};
  for (const auto& c : cases) EXPECT_EQ(UpCaseChar(c.in), c.out) << int{c.in};
  EXPECT_EQ(UpCaseText("Ёжик в тумане, ok 1"_dos), "ЁЖИК В ТУМАНЕ, OK 1"_dos);
  EXPECT_EQ(UpCaseText("ё"_dos), "ё"_dos);
}

}  // namespace
}  // namespace glim2
