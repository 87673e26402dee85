// A read the drive fails says so wherever the user moves: one bell, and
// "Ошибка чтения сектора" on the prompt row of the screen then shown (the
// sector screen, or a view that stays open) until the next key; the buffer
// holds zeros, never the sector shown before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/sector_transfer.h"
#include "fs/directory_entry.h"
#include "support/fs_images.h"
#include "support/harness.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

constexpr const char* kNotice = " Ошибка чтения сектора";

// The keys, then a typed line and Enter when one is given, then the keys after it.
std::vector<KeyCode> Keys(std::initializer_list<KeyCode> keys, const std::string& line = {},
                          std::initializer_list<KeyCode> after = {}) {
  std::vector<KeyCode> all(keys);
  for (char c : line) all.push_back(static_cast<unsigned char>(c));
  if (!line.empty()) all.push_back(kEnter);
  all.insert(all.end(), after);
  return all;
}

// A FAT16 layout: FATs from sector 100 to 300, cluster N at 300 + 4 N, and a
// directory in sector 50 whose entry leads to cluster 5 (sector 320).
void PutVolume(Harness& h) {
  SetUpLayout(h.program, {kFat1216, 99, 100, 300, 300, 4});
  std::uint8_t* d = h.disk.Sector(50);
  std::fill_n(d, kSectorSize, 0);
  PutText(d, {0, 11}, "README  TXT");
  PutFields(d, {{dirent::kAttributes, 0x20}, {dirent::kClusterLow, 5}, {dirent::kSize, 1234}});
}

TEST(ReadFailure, TheBellAndTheNoticeUntilTheNextKey) {
  struct Case {
    const char* what;
    SectorNumber from;          // the sector shown before the keys
    std::vector<KeyCode> keys;  // the last of them reads the failing sector
    SectorNumber failing;
    bool viewOpen;  // the screen after the keys is a view's (row 1 is its title)
  };
  const Case cases[] = {
      {"Ctrl-PgDn", 10, Keys({kCtrlPgDn}), 11, false},
      {"Ctrl-PgUp", 10, Keys({kCtrlPgUp}), 9, false},
      {"F5", 10, Keys({kF5}, "33"), 33, false},
      {"Backspace", 10, Keys({kF5}, "12", {kBackspace}), 10, false},
      {"Shift-F5, a cluster", 10, Keys({kShiftF5}, "5"), 320, false},
      {"Ctrl-PgDn in the directory view", 50, Keys({kF9, '4', kCtrlPgDn}), 51, true},
      {"Enter in the directory view", 50, Keys({kF9, '4', kEnter}), 320, false},
      {"F5 in the directory view", 50, Keys({kF9, '4', kF5}, "7"), 7, false},
  };
  for (const Case& c : cases) {
    Harness h{2000};
    h.FillDistinct();
    PutVolume(h);
    h.StartUp();
    ReadSector(h.program, c.from, true);
    h.Remember();
    h.disk.failRead.insert(c.failing);
    for (KeyCode key : c.keys) h.console.Press(key);
    // The next key takes the notice away, in the view as on the sector screen.
    h.console.Press(kDown);
    h.Run();
    ASSERT_GE(h.console.seen.size(), 2u) << c.what;
    const ScreenModel& failed = h.console.seen[h.console.seen.size() - 2];  // as kDown was read
    const ScreenModel& next = h.console.seen.back();
    EXPECT_EQ(h.program.viewer.currentSector, c.failing) << c.what;
    EXPECT_EQ(h.console.screen.bells, 1) << c.what;
    EXPECT_EQ(ShownRow(failed, 24), kNotice) << c.what;
    EXPECT_NE(ShownRow(next, 24), kNotice) << c.what;
    for (const ScreenModel* screen : {&failed, &next})
      EXPECT_EQ(ShownRow(*screen, 2).find("О─Г─Л─А─В─Л─Е─Н─И─Е") != std::string::npos, c.viewOpen) << c.what;
    EXPECT_TRUE(std::all_of(h.program.sectorBuffer.begin(), h.program.sectorBuffer.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << c.what;
    EXPECT_FALSE(h.program.viewer.modified) << c.what;
    EXPECT_TRUE(h.ChangedSectors().empty()) << c.what;
  }
}

// Sector 0 unreadable at start-up: the editor starts on it all the same, and
// says why it shows zeros.
TEST(ReadFailure, SectorZeroAtStartUp) {
  Harness h{64};
  h.FillDistinct();
  h.disk.failRead.insert(0);
  h.StartUp();
  h.Run();
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_EQ(ShownRow(LastScreen(h), 24), kNotice);
}

// A number the bounds check refuses is no read of the drive: no notice.
TEST(ReadFailure, ARefusedNumberIsNoReadError) {
  Harness h{64};
  h.StartUp();
  h.console.Press(kF5).Line("100");
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  EXPECT_NE(ShownRow(LastScreen(h), 24), kNotice);
  EXPECT_EQ(h.console.screen.bells, 0);
}

// F2 and Alt-F2 from a sector whose read failed: nothing of its zeros is
// saved, and the notice names the sector; a read that fails in the middle
// of Alt-F2 names its sector, the file holding those before it; read again
// once the drive answers, the sector is saved as it is.
TEST(ReadFailure, ASaveSaysWhichSectorItCouldNotRead) {
  TempDir dir;
  struct Case {
    const char* what;
    const char* from;
    bool askCount;
    const char* count;
    std::vector<std::int64_t> saved;  // the sectors the file holds, in order
  };
  const std::string out = dir.File("out.sec");
  const Case cases[] = {
      {"F2 on it", "10", false, "", {}},
      {"Alt-F2 from it", "10", true, "3", {}},
      {"Alt-F2 over it", "8", true, "5", {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(out);
    Harness h{64};
    h.FillDistinct();
    h.StartUp();
    h.disk.failRead.insert(10);
    h.console.Press(kF5).Line(c.from).Press(c.askCount ? kAltF2 : kF2).Line(out);
    if (c.askCount) h.console.Line(c.count);
    h.console.Press(kDown);
    h.Run();
    ASSERT_GE(h.console.seen.size(), 2u);
    EXPECT_EQ(ShownRow(h.console.seen[h.console.seen.size() - 2], 24), " Ошибка чтения сектора 0000000A");
    std::vector<std::uint8_t> expected;
    for (std::int64_t sector : c.saved)
      expected.insert(expected.end(), h.disk.Sector(sector), h.disk.Sector(sector + 1));
    EXPECT_EQ(std::filesystem::exists(out), !c.saved.empty());
    if (!c.saved.empty()) {
      EXPECT_EQ(ReadFileBytes(out), expected);
    }
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
  Harness h{64};
  h.FillDistinct();
  h.StartUp();
  h.disk.failRead.insert(10);
  h.console.Press(kF5).Line("10");
  h.Run();
  h.disk.failRead.clear();
  h.console.Press(kF2).Line(out).Press('y');
  h.Run();
  EXPECT_EQ(ReadFileBytes(out), std::vector<std::uint8_t>(h.disk.Sector(10), h.disk.Sector(11)));
}

}  // namespace
}  // namespace glim2::test
