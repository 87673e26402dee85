/*
 * Checks the directory view by writing FAT directory entries into sectors of a 2000-sector test
 * disk, opening the view with scripted keys, and comparing the drawn rows and the viewer state
 * with fixed values. The fixture prepares sector 50 anew for each test; its Open helper reads a
 * sector, then sends F9, 4 and the test's own keys. A test that follows a cluster number has to
 * call SetUpLayout first, since without a layout Enter and Ctrl-Enter only redraw. Program,
 * console and history persist between openings within one test, so a later case starts from what
 * the earlier one left.
 */
#include "editor/views/directory_view.h"

#include <gtest/gtest.h>

#include "editor/sector_transfer.h"
#include "fs/directory_entry.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

using dirent::InEntry;

// Splits the cluster into two 16-bit words as the entry stores it: 0x00010002 becomes high word 1
// and low word 2. Only the name, attributes, cluster and size are written.
void PutEntry(std::uint8_t* sector, int entry, std::string_view name, std::uint8_t attributes, std::uint32_t cluster,
              std::uint32_t size) {
  PutText(sector, InEntry(entry, {0, 11}), name);
  PutFields(sector, {{InEntry(entry, dirent::kAttributes), attributes},
                     {InEntry(entry, dirent::kClusterHigh), cluster >> 16},
                     {InEntry(entry, dirent::kClusterLow), cluster & 0xFFFF},
                     {InEntry(entry, dirent::kSize), size}});
}

// A FAT16 layout: FATs from sector 100 to 300, cluster N at 300 + 4 N.
VolumeLayout Fat16Layout() { return {kFat1216, 99, 100, 300, 300, 4}; }

struct DirectoryFixture : ::testing::Test {
  Harness h{2000};
  void SetUp() override {
    std::uint8_t* d = h.disk.Sector(50);
    PutEntry(d, 0, "README  TXT", 0x20, 300, 1234);
    PutEntry(d, 1, "A\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0D", 0x0F, 5, 6);  // long-name entry
    // The literal is in two pieces because the E of ELETED is itself a hex digit and would be
    // taken into the \xE5 escape.
    PutEntry(d, 2,
             "\xE5"
             "ELETED BIN",
             0x20, 7, 0x80000000u);
    PutEntry(d, 3, "SUBDIR     ", 0x10, 0x00010002u, 0);
    PutEntry(d, 4, "SYS     ALL", 0x1F, 12, 0xFFFFFFFFu);
    for (int e = 5; e < 16; ++e) PutEntry(d, e, "", 0x0F, 0, 0);
    // Has to come after the loop, which also fills entry 15 with the long-name attribute. Standing
    // behind ten skipped entries, it shows that the view reads on to the sector's last entry.
    PutEntry(d, 15, "LAST    \a\b\n", 0x00, 0, 1);
    h.StartUp();
  }
  // The screens seen are cleared after the read, so a test that counts them counts from F9 onward.
  void Open(std::int32_t sector, std::initializer_list<KeyCode> keys) {
    ReadSector(h.program, sector, true);
    h.console.seen.clear();
    h.console.Press(kF9).Press('4');
    RunKeys(h, keys);
  }
};

TEST(DirectoryView, AttributeLetters) {
  // Letters run from the lowest bit to the highest: 0x1F sets bits 0 to 4 and gives rhsld, while
  // bits 6 and 7 have no letter and appear as a plus.
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0x00, "--------"}, {0x20, "-----a--"}, {0x1F, "rhsld---"}, {0x01, "r-------"},
      {0x40, "------+-"}, {0x80, "-------+"}, {0xFF, "rhslda++"}, {0x0F, "rhsl----"},
  };
  for (auto [attributes, text] : cases) EXPECT_EQ(AttributeText(attributes), text) << int(attributes);
}

TEST_F(DirectoryFixture, RowsLeaveOutLongNameEntriesAndShowBytesAsGlyphs) {
  Open(50, {});
  // Sector 50 is 32h and the disk's 2000 sectors are 7D0h. The size column is ten wide, so a
  // ten-digit size touches the cluster before it: 7 and 2147483648 read as 72147483648.
  const ScreenModel& s = LastScreen(h);
  EXPECT_TRUE(RowBegins(s, 1, " Сектор: 00000032 из 000007D0"));
  const char* expected[] = {
      " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е────────────────────",
      "                          Нач.кластер    Размер",
      " >\"README  .TXT\" -----a--         300      1234",
      "  \"*ELETED .BIN\" -----a--           72147483648",
      "  \"SUBDIR  .   \" ----d---       65538         0",
      "  \"SYS     .ALL\" rhsld---          124294967295",
      "  \"LAST    ....\" --------           0         1",
  };
  for (int row = 2; row <= 8; ++row) EXPECT_EQ(ShownRow(s, row), expected[row - 2]) << "row " << row;
  EXPECT_EQ(ShownRow(s, 9), "");
  // LAST has byte 07h in its name; it must be drawn as a glyph and not sound the bell.
  EXPECT_EQ(s.bells, 0);
}

TEST_F(DirectoryFixture, SelectionStaysAmongTheRowsShown) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    int row;  // screen row of the mark
  };
  // Five entries are shown, on screen rows 4 to 8, so six Downs stop at row 8.
  const Case cases[] = {
      {{kUp}, 4},      {{kDown}, 5}, {{kDown, kDown, kDown, kDown, kDown, kDown}, 8}, {{kDown, kUp, kUp}, 4},
      {{180, 'P'}, 4},  // typed characters never move the selection
  };
  for (const Case& c : cases) {
    Open(50, c.keys);
    EXPECT_TRUE(RowBegins(LastScreen(h), c.row, " >")) << ShownRow(LastScreen(h), c.row);
  }
}

TEST_F(DirectoryFixture, EnterGoesToTheClusterOfTheSelectedRow) {
  VolumeLayout high = Fat16Layout();
  // Moves the base down by 65536 clusters, so that cluster 65538 lands at 300 + 4 * 2 = 308.
  // Dropping the high word would give a negative sector.
  high.clusterBase = 300 - 4 * 65536;
  SetUpLayout(h.program, high);
  Open(50, {kDown, kDown, kEnter});  // SUBDIR, cluster 65538: the high word counts on FAT16 too
  EXPECT_EQ(h.program.viewer.currentSector, 308);
  SetUpLayout(h.program, Fat16Layout());
  // One Down selects the deleted entry, whose cluster 7 is at 300 + 4 * 7 = 328.
  Open(50, {kDown, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 328);
  EXPECT_EQ(h.program.viewer.topOffset, 0);
  EXPECT_EQ(h.program.history.entries[h.program.history.index], 328);
}

TEST_F(DirectoryFixture, CtrlEnterGoesToTheFatEntryInHexEditing) {
  struct Case {
    VolumeKind kind;
    std::uint32_t cluster;
    std::int32_t sector;
    std::uint16_t cursor, top;
  };
  // An entry takes 2 bytes on FAT16 and 4 on FAT32, counted from sector 100. Cluster 300 on FAT16
  // is byte 600, hence sector 101, offset 88 (58h). The top is the cursor rounded down to 16 but
  // at most 192, which is why cursor 500 gives 192 and not 496.
  const Case cases[] = {
      {kFat1216, 300, 101, 0x58, 0x50},
      {kFat32, 300, 102, 0xB0, 0xB0},
      {kFat1216, 250, 100, 500, 192},
      {kFat32, 0x00010002u, 100 + 512, 8, 0},
  };
  for (const Case& c : cases) {
    PutFields(h.disk.Sector(60), {{InEntry(0, dirent::kClusterHigh), c.cluster >> 16},
                                  {InEntry(0, dirent::kClusterLow), c.cluster & 0xFFFF}});
    VolumeLayout layout = Fat16Layout();
    layout.kind = c.kind;
    SetUpLayout(h.program, layout);
    // Reset for each case; otherwise the hex editing left by the case before would satisfy the
    // check below.
    h.program.viewer.editMode = kViewing;
    Open(60, {kCtrlEnter});
    EXPECT_EQ(h.program.viewer.currentSector, c.sector) << c.cluster;
    EXPECT_EQ(h.program.viewer.cursorOffset, c.cursor) << c.cluster;
    EXPECT_EQ(h.program.viewer.topOffset, c.top) << c.cluster;
    EXPECT_EQ(h.program.viewer.editMode, kHexEditing);
    EXPECT_TRUE(RowBegins(LastScreen(h), 24, " F1-Помощь")) << ShownRow(LastScreen(h), 24);
  }
}

TEST_F(DirectoryFixture, WithoutALayoutOrARowEnterAndCtrlEnterOnlyRedraw) {
  // No boot sector drawn yet: Enter, Ctrl-Enter, Shift-F5 redraw; Shift-F5 asks nothing.
  Open(50, {kEnter, kCtrlEnter, kShiftF5});
  EXPECT_EQ(h.program.viewer.currentSector, 50);
  // Five keys, F9 and 4 included, give six screens; a prompt opened by Shift-F5 would change the
  // count.
  EXPECT_EQ(h.console.seen.size(), 6u);
  EXPECT_TRUE(RowBegins(LastScreen(h), 4, " >"));
  // Sixteen long-name entries: no row, Down stays, and Enter has no cluster to go to.
  for (int e = 0; e < 16; ++e) PutEntry(h.disk.Sector(70), e, "X", 0x0F, 9, 0);
  SetUpLayout(h.program, Fat16Layout());
  Open(70, {kDown, kEnter, kCtrlEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 70);
  EXPECT_EQ(ShownRow(LastScreen(h), 4), "");
  EXPECT_EQ(h.program.viewer.editMode, kViewing);
  // Paging to it after a row was shown keeps the earlier row's cluster.
  PutEntry(h.disk.Sector(69), 0, "FILE    TXT", 0x20, 2, 10);
  Open(69, {kCtrlPgDn, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 308);  // cluster 2 of sector 69's first entry
}

// A volume label, and cluster 0 or 1 anywhere but in "..", name no cluster:
// Enter, Ctrl-Enter and F2 ring and stay. ".." with 0 is the root directory.
TEST_F(DirectoryFixture, AnEntryThatNamesNoClusterRingsAndStays) {
  std::uint8_t* d = h.disk.Sector(60);
  PutEntry(d, 0, "LABEL      ", 0x08, 0, 0);
  PutEntry(d, 1, "ONE     TXT", 0x20, 1, 5);
  PutEntry(d, 2, "ZERO    TXT", 0x20, 0, 5);
  PutEntry(d, 3, "..         ", 0x10, 0, 0);
  SetUpLayout(h.program, Fat16Layout());
  for (int row = 0; row < 3; ++row)
    for (KeyCode key : {kEnter, kCtrlEnter, kF2}) {
      // The row index is the number of Downs. This list is built at run time, which Open's
      // initializer_list cannot take, so Open's steps are repeated here.
      std::vector<KeyCode> keys(static_cast<std::size_t>(row), kDown);
      keys.push_back(key);
      // The bell count runs on through all nine combinations, so only the difference belongs to
      // this key.
      const int bells = h.console.screen.bells;
      ReadSector(h.program, 60, true);
      h.console.Press(kF9).Press('4');
      for (KeyCode k : keys) h.console.Press(k);
      RunKeys(h, {});
      EXPECT_EQ(h.program.viewer.currentSector, 60) << row << " " << key;
      EXPECT_EQ(h.program.viewer.editMode, kViewing) << row << " " << key;
      EXPECT_EQ(h.console.screen.bells - bells, 1) << row << " " << key;
      h.console.Press(kEsc);
      RunKeys(h, {});
    }
  Open(60, {kDown, kDown, kDown, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 300);
}

TEST_F(DirectoryFixture, PagingStaysInTheViewAndResetsTheSelection) {
  Open(50, {kDown, kCtrlPgUp});
  EXPECT_EQ(h.program.viewer.currentSector, 49);
  EXPECT_TRUE(RowBegins(LastScreen(h), 1, " Сектор: 00000031"));
  EXPECT_TRUE(RowBegins(LastScreen(h), 4, " >"));
  EXPECT_EQ(h.program.history.entries[h.program.history.index], 49);
  Open(0, {kCtrlPgUp});
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  EXPECT_EQ(h.program.history.entries[h.program.history.index], 0);
  // On the last sector Ctrl-PgDn is refused but the selection goes back to row 1.
  PutEntry(h.disk.Sector(1999), 0, "ONE", 0, 0, 0);
  PutEntry(h.disk.Sector(1999), 1, "TWO", 0, 0, 0);
  // Two entries are needed here: Down must really leave the first row for the reset to show.
  Open(1999, {kDown, kCtrlPgDn});
  EXPECT_EQ(h.program.viewer.currentSector, 1999);
  EXPECT_TRUE(RowBegins(LastScreen(h), 4, " >"));
}

TEST_F(DirectoryFixture, NumberPromptsAndTheStepBack) {
  SetUpLayout(h.program, Fat16Layout());
  Open(50, {kShiftF5, '2', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 308);
  // A signed number is relative to the current sector: 50 - 10 = 40.
  Open(50, {kF5, '-', '1', '0', kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 40);
  Open(50, {kShiftF5, kEnter, kF5, kEnter});  // empty entries keep the view open
  EXPECT_EQ(h.program.viewer.currentSector, 50);
  EXPECT_TRUE(RowBegins(LastScreen(h), 4, " >"));
  Open(50, {kCtrlPgDn, kBackspace});  // back from 51 to 50, outside the view
  EXPECT_EQ(h.program.viewer.currentSector, 50);
  // The column heading is gone from the last screen, which shows that Backspace closed the view as
  // well as stepping back.
  EXPECT_EQ(LabelValue(LastScreen(h), "Нач.кластер"), "<missing>") << "the sector screen follows";
}

}  // namespace
}  // namespace glim2::test
