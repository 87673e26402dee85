#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace glim2 {
namespace {

TEST(VisibleText, ControlsAndInvalidUtf8BecomeEscapes) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"disk.img", "disk.img"},
      {"диск.img", "диск.img"},
      {"\x1b]0;x\a\x1b[2J", "\\x1b]0;x\\x07\\x1b[2J"},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "2J", "c1 \\xc2\\x9b2J"},      // CSI as one C1 character
      {"bad \xff\xfe end", "bad \\xff\\xfe end"},   // no UTF-8 at all
      {"cut \xd0", "cut \\xd0"},                    // a character cut short at the end
      {"over \xc0\xaf", "over \\xc0\\xaf"},         // an overlong "/"
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace glim2
