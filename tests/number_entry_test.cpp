#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include "base/cp866.h"
#include "base/number_grammar.h"
#include "term/prompt.h"
#include "term/scripted_console.h"

namespace glim2 {
namespace {

struct EntryCase {
  const char* line;
  bool relative;
  std::int32_t value;
  bool result;
};

TEST(NumberEntry, EvaluateNumber) {
  // Current sector 100 throughout; it matters only for relative entries.
  const EntryCase cases[] = {
      {"", false, 0, false},
      {"   ", true, 0, false},
      {"10", false, 10, true},  // decimal wins
      {"1A", false, 26, true},
      {"FF", false, 255, true},
      {"$10", false, 16, true},
      {"$ff", false, 255, true},
      {"-1F", false, -31, true},
      {"+$10", false, 16, true},
      {"80000000", false, 80000000, true},  // a valid decimal is never hex
      {"FFFFFFFF", false, -1, true},
      {"$FFFFFFFF", false, -1, true},
      {"$00000000FF", false, 255, true},  // leading zeros do not count as bits
      {"$100000000", false, 0, false},    // 33 bits
      {"-$80000000", false, INT32_MIN, true},
      {"0x10", false, 0, false},
      {"1,000", false, 0, false},
      {"2147483647", false, INT32_MAX, true},
      {"2147483648", false, 0, false},  // too large, and ten hex digits
      {"-2147483648", false, INT32_MIN, true},
      {"-2147483649", false, 0, false},
      {"0002147483647", false, INT32_MAX, true},
      {"1 + 2", false, 3, true},
      {"1+2", false, 3, true},
      {"1 0", false, 10, true},  // blanks inside a number vanish
      {"100-20", false, 80, true},
      {"1E-5", false, 25, true},  // 1E is hex 30
      {"5--3", false, 2, true},   // 5, a lone "-" (rejected), -3
      {"--5", false, -5, true},
      {"+", false, 0, false},
      {"$", false, 0, false},
      {"+$", false, 0, false},
      {"G", false, 0, false},
      {"2147483647+1", false, INT32_MIN, true},  // the sum wraps
      {"+10", true, 110, true},
      {"-1", true, 99, true},
      {"10", true, 10, true},    // no sign: absolute
      {"10+5", true, 15, true},  // only a signed first term counts from the sector
      {"-0", true, 100, true},
      {"+", true, 100, false},
      {"+ +", true, 100, false},
      {"G+5", true, 105, true},  // G is rejected, so +5 is the first accepted term
      {"  +10", true, 110, true},
      {"+5", false, 5, true},
      {"-5", false, -5, true},
      {"-200", true, -100, true},  // the caller checks the range
  };
  for (const auto& c : cases) {
    std::int32_t value = 12345;
    bool result = EvaluateNumber(c.line, c.relative, 100, value);
    EXPECT_EQ(value, c.value) << '"' << c.line << '"' << (c.relative ? " relative" : "");
    EXPECT_EQ(result, c.result) << '"' << c.line << '"' << (c.relative ? " relative" : "");
  }
}

TEST(NumberEntry, ParseTermReadsOneTermOnly) {
  const EntryCase cases[] = {
      {"10", false, 10, true},  {"$1f", false, 31, true}, {"-$1", false, -1, true}, {"1A", false, 0, false},
      {"1+2", false, 0, false}, {"$", false, 0, false},   {"-", false, 0, false},   {"-$", false, 0, false},
      {" 1", false, 0, false},  {"+0", false, 0, true},   {"$-1", false, 0, false}, {"", false, 0, false},
  };
  for (const auto& c : cases) {
    std::int32_t value = 0;
    EXPECT_EQ(ParseTerm(c.line, value), c.result) << c.line;
    if (c.result) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

// The one hex-digit rule of typed numbers and of hex editing.
TEST(NumberEntry, HexDigitValueTakesOnlyTheSixteenDigitsInEitherCase) {
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}};
  for (auto [c, value] : digits) EXPECT_EQ(HexDigitValue(c), value) << c;
  // The neighbours of each range, and code page 866 codes (negative as a char)
  // whose low seven bits are a digit: А (80h), '0' + 80h, 'A' + 80h, 'f' + 80h.
  const char others[] = {'/', ':', '@', 'G', '`', 'g', ' ', '$', '\0', '\x80', '\xB0', '\xC1', '\xE6'};
  for (char c : others) EXPECT_EQ(HexDigitValue(c), std::nullopt) << static_cast<int>(c);
}

std::string Blank(std::size_t n) { return std::string(n, ' '); }

TEST(NumberEntry, ReadNumberShowsThePromptAndClearsBothRowsAfter) {
  ScriptedConsole console;
  // Something of an earlier screen stands on the prompt rows.
  console.MoveCursor(1, 24);
  console.Write(std::string(160, 'X'));
  console.Type("1").Line("2");
  std::int32_t value = 0;
  EXPECT_TRUE(ReadNumber(console, "Перейти на сектор: "_dos, true, 7, value));
  EXPECT_EQ(value, 12);

  const ScreenModel& before = console.seen.front();
  EXPECT_EQ(before.RowUtf8(24), " Перейти на сектор: " + Blank(60));
  EXPECT_EQ(before.RowUtf8(25), Blank(80));
  EXPECT_EQ(before.column, 21);
  EXPECT_EQ(before.row, 24);
  EXPECT_EQ(console.seen.back().RowUtf8(24), " Перейти на сектор: 12" + Blank(58));  // echo

  EXPECT_EQ(console.screen.RowUtf8(24), Blank(80));
  EXPECT_EQ(console.screen.RowUtf8(25), Blank(80));
  EXPECT_EQ(console.screen.column, 1);
  EXPECT_EQ(console.screen.row, 24);
}

TEST(NumberEntry, LineInputEditing) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    const char* echo;  // what row 24 shows after the prompt when Enter is read
    std::int32_t value;
    bool result;
  };
  const Case cases[] = {
      {"backspace", {'1', '2', kBackspace, '3', kEnter}, "13", 13, true},
      {"backspace on an empty line", {kBackspace, '4', kEnter}, "4", 4, true},
      {"esc", {'9', '9', kEsc, '5', kEnter}, "5", 5, true},
      {"esc to nothing", {'9', kEsc, kEnter}, "", 0, false},
      {"extended keys and controls are not typed", {'1', kF1, kLeft, 1, '2', kEnter}, "12", 12, true},
  };
  for (const auto& c : cases) {
    ScriptedConsole console;
    for (KeyCode key : c.keys) console.Press(key);
    std::int32_t value = -7;
    EXPECT_EQ(ReadNumber(console, "Введите число: "_dos, false, 0, value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    std::string echo = c.echo;
    EXPECT_EQ(console.seen.back().RowUtf8(24), " Введите число: " + echo + Blank(64 - echo.size())) << c.name;
  }
}

TEST(NumberEntry, LineInputTakesAt126Characters) {
  ScriptedConsole console;
  // 125 blanks, then 7, 8 and 9: only the 7 fits.
  console.Type(Blank(125)).Line("789");
  std::int32_t value = 0;
  EXPECT_TRUE(ReadNumber(console, "Введите число: "_dos, false, 0, value));
  EXPECT_EQ(value, 7);
  // The 126 characters ran on from column 17 of row 24 to column 62 of row 25.
  EXPECT_EQ(console.seen.back().RowUtf8(25), Blank(61) + "7" + Blank(18));
}

TEST(NumberEntry, BackspaceAtTheStartOfRow25ErasesTheLastCellOfRow24) {
  ScriptedConsole console;
  // "Введите число: " ends at column 16, so 64 characters reach column 80.
  console.Type(std::string(63, ' ') + "12").Press(kBackspace).Press(kBackspace).Line("3");
  std::int32_t value = 0;
  EXPECT_TRUE(ReadNumber(console, "Введите число: "_dos, false, 0, value));
  EXPECT_EQ(value, 3);
  const ScreenModel& atEnter = console.seen.back();
  EXPECT_EQ(atEnter.RowUtf8(24), " Введите число: " + Blank(63) + "3");
  EXPECT_EQ(atEnter.RowUtf8(25), Blank(80));
  EXPECT_EQ(atEnter.row, 25);
  EXPECT_EQ(atEnter.column, 1);
}

}  // namespace
}  // namespace glim2
