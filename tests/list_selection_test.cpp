// The one selection of the list views, with the keys each list takes: the
// partition entries (Tab as Down), the FAT table (pages that scroll the
// window with them, Home and End), the GPT entries (pages that only keep the
// selection in sight) and the directories (Up and Down alone).
#include "editor/views/list_selection.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace glim2::test {
namespace {

TEST(ListSelection, EachListMovesAsItsKeysSay) {
  struct Case {
    const char* list;
    ListSelection selection;
    std::initializer_list<KeyCode> keys;
    int selected, top;
  };
  const ListKeys entries{.tab = true};
  const ListKeys fat{.pages = true, .pageScrolls = true, .ends = true};
  const ListKeys gpt{.tab = true, .pages = true};
  const Case cases[] = {
      {"entries: Tab and Down stop at the last", {4, 4, entries}, {kDown, kTab, kTab, kTab, kTab}, 3, 0},
      {"entries: Up stops at the first", {4, 4, entries}, {kDown, kUp, kUp, kUp}, 0, 0},
      {"directory: Tab, pages and ends are no moves", {5, 16, {}}, {kDown, kTab, kPgDn, kEnd}, 1, 0},
      {"FAT: a page down scrolls the window a page", {342, 20, fat}, {kDown, kPgDn}, 21, 20},
      {"FAT: the window stops where the last page fills it", {342, 20, fat}, {kEnd, kPgDn}, 341, 322},
      {"FAT: a page up from the end", {342, 20, fat}, {kEnd, kPgUp}, 321, 302},
      {"FAT: Home brings the window back", {342, 20, fat}, {kPgDn, kPgDn, kHome}, 0, 0},
      {"FAT: Up past the window's top moves it one row", {342, 20, fat}, {kPgDn, kUp}, 19, 19},
      {"GPT: a page down only keeps the selection in sight", {30, 8, gpt}, {kPgDn}, 8, 1},
      {"GPT: and again", {30, 8, gpt}, {kPgDn, kPgDn}, 16, 9},
      {"GPT: a page up", {30, 8, gpt}, {kPgDn, kPgDn, kPgUp}, 8, 8},
      {"GPT: a page down stops at the last", {30, 8, gpt}, {kPgDn, kPgDn, kPgDn, kPgDn, kTab}, 29, 22},
      {"an empty list stays on row 0", {0, 20, fat}, {kDown, kPgDn, kEnd, kUp}, 0, 0},
  };
  for (Case c : cases) {
    for (KeyCode key : c.keys) c.selection.Move(key);
    EXPECT_EQ(c.selection.selected, c.selected) << c.list;
    EXPECT_EQ(c.selection.top, c.top) << c.list;
    EXPECT_LE(c.selection.End() - c.selection.top, c.selection.page) << c.list;
  }
}

TEST(ListSelection, KeysOfNoListAreLeftToTheView) {
  ListSelection s{10, 5, {.tab = true, .pages = true, .ends = true}};
  for (KeyCode key : {kEnter, kCtrlEnter, kCtrlPgDn, kLeft, KeyCode{'2'}}) EXPECT_FALSE(s.Move(key)) << key;
  EXPECT_EQ(s.selected, 0);
}

TEST(ListSelection, ASelectionBeyondANewListComesBackIntoIt) {
  // The FAT table follows a chain into a sector of fewer entries.
  ListSelection s{342, 20, {.pages = true, .pageScrolls = true, .ends = true}};
  s.Move(kEnd);
  s.count = 341;
  s.Select(341);
  EXPECT_EQ(s.selected, 340);
  EXPECT_EQ(s.top, 322);
  s.Restart(256);
  EXPECT_EQ(s.selected, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.End(), 20);
}

}  // namespace
}  // namespace glim2::test
