// MD5 against the test suite of RFC 1321, whose last texts take two blocks.
#include <gtest/gtest.h>

#include <string>

#include "base/md5.h"

namespace glim2 {
namespace {

TEST(Md5, TheRfcTestSuite) {
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    // The length comes from size(), so the empty text is hashed as zero bytes and no terminating
    // NUL is counted.
    const auto digest = Md5({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()});
    std::string hex;
    // High nibble first, in lower case to match the expected strings: 0xD4 gives 'd' (13), then
    // '4'. The comma keeps both appends inside the unbraced loop body.
    for (std::uint8_t b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    EXPECT_EQ(hex, c.digest) << c.text;
  }
}

}  // namespace
}  // namespace glim2
