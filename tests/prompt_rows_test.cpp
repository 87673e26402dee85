#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/cp866.h"
#include "support/harness.h"
#include "term/prompt.h"
#include "term/scripted_console.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;

TEST(PromptRows, ATextTooLongForItsRoomKeepsItsStartAndEnd) {
  struct Case {
    std::string text;
    std::size_t room;
    std::string fitted;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "a~d"},
      {"abcdef", 4, "ab~f"},              // the start takes the odd cell
      {"abcdef.txt\a", 8, "abcd~txt\a"},  // a bell takes no cell and stays last
      {"abc\a", 3, "abc\a"},
      {"abc", 0, ""},
      {std::string(200, 'x') + ".txt", 79, std::string(39, 'x') + "~" + std::string(35, 'x') + ".txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPromptText(c.text, c.room), c.fitted) << c.text << " in " << c.room;
}

// A message longer than row 24 goes on in row 25 from its last blank that
// fits, which stands in row 25's first column; a word longer than the row,
// or a rest longer than row 25, wraps at the row's end as before.
TEST(PromptRows, ALongMessageWrapsAtABlank) {
  struct Case {
    std::string text, row24, row25;
  };
  const std::string word(60, 'w'), longWord(100, 'l');
  const Case cases[] = {
      {"short", " short", ""},
      {word + " " + word, " " + word, " " + word},
      {word + " abcdefghijklmnopq" + " rest", " " + word + " abcdefghijklmnopq", " rest"},
      {std::string(78, 'x') + " next", " " + std::string(78, 'x'), " next"},  // the row full, then the blank
      {std::string(79, 'x') + " next", " " + std::string(79, 'x'), " next"},  // the blank just past the row
      {longWord, " " + longWord.substr(0, 79), longWord.substr(79)},          // no blank: as before
      {"a " + std::string(100, 'z'), " a " + std::string(77, 'z'), std::string(23, 'z')},  // the rest too long
      {word + " " + word + "\a", " " + word, " " + word},  // a bell stays last, takes no cell
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    ShowPrompt(console, c.text);
    console.Present();
    EXPECT_EQ(console.screen.Row(24), c.row24 + std::string(80 - c.row24.size(), ' ')) << c.text;
    EXPECT_EQ(console.screen.Row(25), c.row25 + std::string(80 - c.row25.size(), ' ')) << c.text;
  }
}

// The rows above the prompt rows, as they stood.
std::string UpperRows(const ScreenModel& screen) {
  std::string rows;
  for (int r = 1; r <= 23; ++r) rows += screen.Row(r);
  return rows;
}

// A prompt too long for row 24 leaves row 25 to the typed line, which shows
// its end once it is longer; Enter takes all of it, Backspace brings back
// what had gone by, and nothing scrolls.
TEST(PromptRows, ALongPromptAndALongTypedLineKeepToTheirRows) {
  ScriptedConsole console;
  for (int r = 1; r <= 23; ++r) {
    console.MoveCursor(1, r);
    console.Write(std::string(79, static_cast<char>('A' + r)));
  }
  const std::string above = UpperRows(console.screen);
  const std::string name(126, 'n');
  const std::string typed = std::string(100, 'a') + std::string(26, 'z');
  console.Type(typed).Press(kBackspace).Press(kBackspace).Press('y').Press(kEnter);
  const std::optional<std::string> line = ReadPromptLine(console, "Сохранить в файл ["_dos + name + "]: "_dos);
  EXPECT_EQ(line, typed.substr(0, 124) + "y");
  for (const ScreenModel& seen : console.seen) ASSERT_EQ(UpperRows(seen), above);
  const ScreenModel& atEnter = console.seen.back();
  EXPECT_EQ(atEnter.RowUtf8(24), " Сохранить в файл [" + std::string(21, 'n') + "~" + std::string(36, 'n') + "]: ");
  // 125 characters in 79 cells: the last 79, and the cursor past them.
  EXPECT_EQ(atEnter.Row(25), std::string(54, 'a') + std::string(24, 'z') + "y ");
  EXPECT_EQ(atEnter.column, 80);
  EXPECT_EQ(atEnter.row, 25);
  // Before the two Backspaces the line had 126 characters; after them 124,
  // and the field showed two more of its start again.
  const ScreenModel& afterBackspaces = console.seen[console.seen.size() - 2];
  EXPECT_EQ(afterBackspaces.Row(25), std::string(55, 'a') + std::string(24, 'z') + " ");
}

// The whole program: F2 with a name as long as a line takes, then F2 again
// with that name as the default and its question; the rows above the prompt
// rows stay at every key, and the file has the whole name.
TEST(PromptRows, SectorFilesWithTheLongestTypedNameLeaveTheScreenWhole) {
  const fs::path home = fs::current_path();
  std::string pattern = (fs::temp_directory_path() / "glim2-prompt-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::current_path(pattern);
  Harness h;
  h.FillDistinct();
  h.StartUp();
  const std::string name = std::string(60, 'b') + std::string(62, 'e') + ".sec";
  h.console.Press(kF2).Line(name).Press(kF2).Press(kEnter).Press('Y').Press(kF10);
  ASSERT_TRUE(h.Run());
  const bool saved = fs::is_regular_file(name) && fs::file_size(name) == kSectorSize;
  fs::current_path(home);
  fs::remove_all(pattern);
  EXPECT_TRUE(saved);

  const std::string above = UpperRows(h.console.seen.front());
  bool asked = false, questioned = false;
  for (const ScreenModel& seen : h.console.seen) {
    ASSERT_EQ(UpperRows(seen), above);
    const std::string prompt = seen.RowUtf8(24) + seen.RowUtf8(25);
    asked = asked || prompt.starts_with(" Сохранить в файл [" + std::string(21, 'b') + "~" + std::string(32, 'e') +
                                        ".sec]: " + std::string(80, ' '));
    questioned = questioned || (prompt.starts_with(" Файл \"" + std::string(60, 'b') + std::string(13, 'e') + "~") &&
                                prompt.find("e.sec\" уже существует. Перезаписать? [Y]: ") != std::string::npos);
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(questioned);
}

}  // namespace
}  // namespace glim2::test
