// Drives of 2^31 sectors and more: number entry in 64 bits, moves past 2^31
// and 2^32, while narrow drives keep their 32-bit wrapping.
#include <gtest/gtest.h>

#include <climits>

#include "base/cp866.h"
#include "base/number_grammar.h"
#include "support/harness.h"
#include "term/keys.h"

namespace glim2::test {
namespace {

struct WideCase {
  const char* line;
  bool relative;
  std::int64_t value;
  bool result;
};

TEST(WideDrive, EvaluateNumber64) {
  // Current sector 2^32 throughout; it matters only for relative entries.
  const WideCase cases[] = {
      {"4294967296+5", false, 4294967301, true},
      {"$100000005", false, 0x100000005, true},
      {"100000005", false, 100000005, true},  // a valid decimal is never hex
      {"+5", true, 4294967301, true},
      {"-$100000001", true, -1, true},
      {"9223372036854775807", false, INT64_MAX, true},
      {"9223372036854775808", false, 0, false},  // too large, and 19 hex digits
      {"$FFFFFFFFFFFFFFFF", false, -1, true},
      {"$10000000000000000", false, 0, false},  // 65 bits
      {"2147483647+1", false, 2147483648, true},  // no 32-bit wrap here
      {"", false, 0, false},
  };
  for (const WideCase& c : cases) {
    std::int64_t value = 7;
    EXPECT_EQ(EvaluateNumber64(c.line, c.relative, std::int64_t{1} << 32, value), c.result) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// The drive reports its size; the few sectors it holds are enough, since the
// sector moved to becomes current whether or not it reads.
struct Move {
  std::uint64_t total;
  SectorNumber from;
  std::vector<KeyCode> keys;
  std::string line;  // typed after the keys, when not empty
  SectorNumber to;
};

TEST(WideDrive, MovesReachEverySector) {
  const std::uint64_t wide = 6442450944ull;  // 3 TiB
  const Move moves[] = {
      {wide, 0, {kF5}, "4294967296+5", 4294967301},
      {wide, 0, {kF5}, "6442450943", 6442450943},
      {wide, 0, {kF5}, "6442450944", 0},  // at the end: refused
      {wide, 0, {kF5}, "-1", 0},          // negative: refused
      {wide, 0x7FFFFFFF, {kCtrlPgDn}, "", 0x80000000},
      {wide, 0x100000000, {kCtrlPgUp}, "", 0xFFFFFFFF},
      {wide, 0x100000000, {kF5}, "+$10", 0x100000010},
      // A narrow drive keeps 32-bit numbers: 2147483647+1 wraps and is refused.
      {0x7FFFFFFF, 0, {kF5}, "2147483647+1", 0},
  };
  for (const Move& m : moves) {
    Harness h(4);
    h.disk.reportedSectors = m.total;
    h.StartUp();
    h.program.viewer.currentSector = m.from;
    for (KeyCode key : m.keys) h.console.Press(key);
    if (*m.line.c_str()) h.console.Line(m.line);
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, m.to) << m.line << " from " << m.from;
  }
}

}  // namespace
}  // namespace glim2::test
