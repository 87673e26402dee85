// UTF-8 to code page 866: the texts of the source and the keys of a test
// script go through it. Each character becomes one code, or "?" when the code
// page lacks it; each piece of invalid UTF-8 becomes one "?" and never eats a
// valid character after it, nor passes as a control code or a letter.
#include <gtest/gtest.h>

#include <string>

#include "base/cp866.h"

namespace glim2 {
namespace {

TEST(Cp866FromUtf8, CharactersBecomeTheirCodesAndWhatTheCodePageLacksAQuestionMark) {
  struct Case {
    std::string utf8, cp866;
  };
  const Case cases[] = {
      {"", ""},
      {std::string("a\0\a\b\n\r\x1b\x7f", 8), std::string("a\0\a\b\n\r\x1b\x7f", 8)},  // ASCII as it is
      {"АЯаяЁё", "\x80\x9f\xa0\xef\xf0\xf1"},
      {"─░█№", "\xc4\xb0\xdb\xfc"},
      {"☺⌂", "\x01\x7f"},  // picture glyphs map back to their codes
      {"é€😀", "???"},     // two, three and four bytes the code page lacks
  };
  for (const Case& c : cases) EXPECT_EQ(Cp866FromUtf8(c.utf8), c.cp866) << c.utf8;
}

TEST(Cp866FromUtf8, EachPieceOfInvalidUtf8BecomesOneQuestionMark) {
  struct Case {
    const char* name;
    std::string utf8, cp866;
  };
  const Case cases[] = {
      {"lone continuation byte", "\x80", "?"},
      {"continuation byte of a Latin-1 sign", "\xb0", "?"},  // not °
      {"overlong NUL", "\xc0\x80", "??"},
      {"overlong A", "\xc1\x81", "??"},
      {"overlong three-byte form", "\xe0\x80\x81", "?"},
      {"lead cut by the end", "x\xd0", "x?"},
      {"lead before an ASCII letter", "\xd0" "A", "?A"},
      {"three-byte form cut by the end", "\xe2\x94", "?"},
      {"three-byte form cut before a letter", "\xe2\x94" "A", "?A"},
      {"surrogate", "\xed\xa0\x80", "?"},
      {"above 10FFFFh", "\xf4\x90\x80\x80", "?"},
      {"no lead at all", "\xf5\x80\x80\x80", "????"},
      {"bytes of no UTF-8", "\xfe\xff", "??"},
      {"valid after invalid", "\xff" "Я", "?\x9f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp866FromUtf8(c.utf8), c.cp866) << c.name;
}

}  // namespace
}  // namespace glim2
