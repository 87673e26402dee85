#include "editor/tools/cluster_navigation.h"

#include <gtest/gtest.h>

#include "editor/sector_transfer.h"
#include "support/view_screen.h"
#include "support/volume_setup.h"

namespace glim2::test {
namespace {

constexpr std::int32_t kS0 = 1000;

// The FAT16 volume of the examples: FATs of `perFat` sectors from S0 + 1, four
// sectors a cluster.
VolumeLayout Fat16(std::int32_t perFat = 256) {
  std::int32_t fatEnd = kS0 + 1 + 2 * perFat;
  return {kFat1216, kS0, kS0 + 1, fatEnd + 32 - 8, fatEnd, 4};
}

struct NavigationFixture : ::testing::Test {
  Harness h{3000};
  void SetUp() override {
    h.StartUp();
    h.Remember();
  }
  void At(std::int32_t sector, std::uint16_t cursor) {
    ReadSector(h.program, sector, true);
    h.program.viewer.cursorOffset = cursor;
    h.program.viewer.topOffset = static_cast<std::uint16_t>(std::min(cursor & ~15, 192));
    h.program.viewer.editMode = kViewing;
  }
  void Put(std::int32_t sector, std::uint16_t offset, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), h.disk.Sector(sector) + offset);
  }
  const ViewerState& v() const { return h.program.viewer; }
};

TEST_F(NavigationFixture, ShiftF5GoesToTheFirstSectorOfTheCluster) {
  SetUpLayout(h.program, Fat16());
  struct Case {
    const char* typed;
    std::int32_t sector;
  };
  for (Case c :
       {Case{"2", kS0 + 545}, Case{"$10", kS0 + 537 + 64}, Case{"0", kS0 + 537}, Case{"-1", kS0 + 533}}) {
    At(5, 37);
    h.console.Press(kShiftF5).Line(c.typed);
    h.Run();
    EXPECT_EQ(v().currentSector, c.sector) << c.typed;
    EXPECT_EQ(v().cursorOffset, 0);
    EXPECT_EQ(v().topOffset, 0);
  }
  At(5, 37);
  h.console.Press(kShiftF5).Line("");
  h.Run();
  EXPECT_EQ(v().currentSector, 5);
  EXPECT_EQ(v().cursorOffset, 37);
}

TEST_F(NavigationFixture, CtrlF5AndAltF5ShowFatEntries) {
  struct Case {
    const char* what;
    VolumeLayout layout;
    std::int32_t sector;
    std::uint16_t cursor;
    std::initializer_list<std::uint8_t> entry;  // bytes at the cursor; empty: Ctrl-F5 with `typed`
    const char* typed;
    std::int32_t toSector;  // -1: nothing happens; -2: the bell
    std::uint16_t toCursor;
  };
  VolumeLayout fat32 = {kFat32, kS0, kS0 + 32, kS0 + 816, kS0 + 832, 8};
  const Case cases[] = {
      {"Ctrl-F5 300", Fat16(), 5, 0, {}, "300", kS0 + 2, 88},
      {"Ctrl-F5 0", Fat16(), 5, 0, {}, "0", -1, 0},
      {"Ctrl-F5 negative", Fat16(), 5, 0, {}, "-4", -1, 0},
      {"Ctrl-F5 empty", Fat16(), 5, 0, {}, "", -1, 0},
      {"Ctrl-F5 past the FAT area", Fat16(), 5, 0, {}, "300000", -2, 0},
      {"Alt-F5 03 00", Fat16(), kS0 + 1, 8, {0x03, 0x00}, nullptr, kS0 + 1, 6},
      {"Alt-F5 FFFF, FATs of 256", Fat16(), kS0 + 1, 8, {0xFF, 0xFF}, nullptr, kS0 + 1 + 255, 510},
      {"Alt-F5 FFFF, FATs of 100", Fat16(100), kS0 + 1, 8, {0xFF, 0xFF}, nullptr, -2, 0},
      {"Alt-F5 into the second FAT", Fat16(100), kS0 + 1, 8, {0x00, 0x80}, nullptr, kS0 + 1 + 128, 0},
      {"Alt-F5 in a data sector", Fat16(), kS0 + 600, 8, {0x03, 0x00}, nullptr, -1, 0},
      {"Alt-F5 off an entry boundary", Fat16(), kS0 + 1, 9, {0x05, 0x01}, nullptr, kS0 + 2, 10},
      {"Alt-F5 FAT32 0FFFFFFF", fat32, kS0 + 32, 8, {0xFF, 0xFF, 0xFF, 0x0F}, nullptr, -2, 0},
      {"Alt-F5 FAT32 top bit", fat32, kS0 + 32, 8, {0x05, 0x00, 0x00, 0x80}, nullptr, -1, 0},
      {"Alt-F5 FAT32 300", fat32, kS0 + 40, 4, {0x2C, 0x01, 0x00, 0x00}, nullptr, kS0 + 34, 0xB0},
      // Past byte 511 the missing bytes count as 00h: 07h alone, then 0A0Bh.
      {"Alt-F5 at byte 511", Fat16(), kS0 + 1, 511, {0x07}, nullptr, kS0 + 1, 14},
      {"Alt-F5 FAT32 at byte 510", fat32, kS0 + 33, 510, {0x0B, 0x0A}, nullptr, kS0 + 32 + 20, 0x2C},
  };
  for (const Case& c : cases) {
    SetUpLayout(h.program, c.layout);
    std::fill_n(h.disk.Sector(c.sector), kSectorSize, 0);
    Put(c.sector, c.cursor, c.entry);
    At(c.sector, c.cursor);
    const ViewerState before = v();
    int bells = h.console.screen.bells;
    if (c.typed)
      h.console.Press(kCtrlF5).Line(c.typed);
    else
      h.console.Press(kAltF5);
    h.Run();
    EXPECT_EQ(h.console.screen.bells - bells, c.toSector == -2 ? 1 : 0) << c.what;
    if (c.toSector < 0) {
      EXPECT_EQ(v().currentSector, before.currentSector) << c.what;
      EXPECT_EQ(v().cursorOffset, before.cursorOffset) << c.what;
      EXPECT_EQ(v().editMode, kViewing) << c.what;
      continue;
    }
    EXPECT_EQ(v().currentSector, c.toSector) << c.what;
    EXPECT_EQ(v().cursorOffset, c.toCursor) << c.what;
    EXPECT_EQ(v().topOffset, std::min(c.toCursor & ~15, 192)) << c.what;
    EXPECT_EQ(v().editMode, kHexEditing) << c.what;
    EXPECT_EQ(h.program.history.entries[h.program.history.index], c.toSector) << c.what;
  }
  EXPECT_TRUE(h.disk.writes.empty());
}

TEST_F(NavigationFixture, WithoutALayoutTheKeysDoNothingAtAll) {
  At(5, 20);
  h.console.Press(kShiftF5).Press(kCtrlF5).Press(kAltF5);
  h.Run();
  EXPECT_EQ(v().currentSector, 5);
  EXPECT_EQ(v().cursorOffset, 20);
  EXPECT_EQ(h.console.screen.bells, 0);
  EXPECT_EQ(h.console.seen.size(), 4u) << "no prompt read a line";
}

TEST_F(NavigationFixture, ARefusedTargetStillSetsCursorAndMode) {
  // A FAT that lies past the end of the drive: the read is refused.
  SetUpLayout(h.program, {kFat1216, 2990, 2995, 3400, 3300, 4});
  At(5, 0);
  h.console.Press(kCtrlF5).Line("3000");
  h.Run();
  EXPECT_EQ(v().currentSector, 5);
  EXPECT_EQ(v().cursorOffset, 6000 % 512);
  EXPECT_EQ(v().editMode, kHexEditing);
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// A FAT12 volume: FATs of `perFat` sectors from S0 + 1, one sector a cluster.
VolumeLayout Fat12(std::uint32_t perFat = 10) {
  VolumeLayout layout = {kFat1216, kS0, kS0 + 1, kS0 + 1 + 2 * perFat + 14 - 2, kS0 + 1 + 2 * perFat, 1};
  layout.fat12 = true;
  layout.fatSectors = perFat;
  layout.clusterCount = 2000;
  return layout;
}

// Where a key leaves the drive: sector, cursor, mode, and the bells it rang.
struct Where {
  SectorNumber sector;
  std::uint16_t cursor;
  std::uint8_t mode;
  int bells;
  bool operator==(const Where&) const = default;
};
void PrintTo(const Where& w, std::ostream* os) {
  *os << "sector " << w.sector << ", cursor " << w.cursor << ", mode " << int(w.mode) << ", bells " << w.bells;
}

TEST_F(NavigationFixture, Fat12EntriesAreTwelveBitsAtByteThreeHalvesN) {
  struct Case {
    const char* what;
    std::int32_t sector;
    std::uint16_t cursor;
    std::initializer_list<std::uint8_t> bytes;  // at the cursor; empty: Ctrl-F5 with `typed`
    std::initializer_list<std::uint8_t> next;   // the start of the next sector
    const char* typed;
    Where after;
  };
  const std::uint8_t hex = kHexEditing;
  const Case cases[] = {
      {"Ctrl-F5 2", 5, 0, {}, {}, "2", {kS0 + 1, 3, hex, 0}},
      {"Ctrl-F5 3", 5, 0, {}, {}, "3", {kS0 + 1, 4, hex, 0}},
      {"Ctrl-F5 341, the entry across two sectors", 5, 0, {}, {}, "341", {kS0 + 1, 511, hex, 0}},
      {"Ctrl-F5 342", 5, 0, {}, {}, "342", {kS0 + 2, 1, hex, 0}},
      {"Ctrl-F5 past the FAT area", 5, 0, {}, {}, "20000", {5, 0, kViewing, 1}},
      // Bytes 03 40 at 3k: the even entry is 003h (the 4 is the odd one's).
      {"Alt-F5 at 3k", kS0 + 1, 3, {0x03, 0x40}, {}, nullptr, {kS0 + 1, 4, hex, 0}},
      // Bytes 50 01 at 3k + 1: the odd entry is 015h = 21, at byte 31.
      {"Alt-F5 at 3k + 1", kS0 + 1, 4, {0x50, 0x01}, {}, nullptr, {kS0 + 1, 31, hex, 0}},
      {"Alt-F5 at 3k + 2", kS0 + 1, 5, {0x50, 0x01}, {}, nullptr, {kS0 + 1, 5, kViewing, 0}},
      // Entry 341 begins at byte 511 and takes its high byte from the next sector: 156h = 342.
      {"Alt-F5 across the sector boundary", kS0 + 1, 511, {0x6F}, {0x15}, nullptr, {kS0 + 2, 1, hex, 0}},
      {"Alt-F5 on FFFh, end of chain", kS0 + 1, 3, {0xFF, 0x0F}, {}, nullptr, {kS0 + 1 + 11, 510, hex, 0}},
      {"Alt-F5 on 000h", kS0 + 1, 3, {0x00, 0x00}, {}, nullptr, {kS0 + 1, 3, kViewing, 0}},
      // The second copy begins 5120 bytes in, which is no multiple of 3: its
      // own byte 3 begins an entry there.
      {"Alt-F5 in the second copy", kS0 + 11, 3, {0x05, 0x00}, {}, nullptr, {kS0 + 1, 7, hex, 0}},
      {"Alt-F5 in the second copy, 3k + 2", kS0 + 11, 2, {0x05, 0x00}, {}, nullptr, {kS0 + 11, 2, kViewing, 0}},
  };
  for (const Case& c : cases) {
    SetUpLayout(h.program, Fat12());
    std::fill_n(h.disk.Sector(c.sector), kSectorSize, 0);
    std::fill_n(h.disk.Sector(c.sector + 1), kSectorSize, 0);
    Put(c.sector, c.cursor, c.bytes);
    Put(c.sector + 1, 0, c.next);
    At(c.sector, c.cursor);
    // Byte 511 is in reach of the cursor only while editing.
    if (c.cursor == 511) h.program.viewer.editMode = kHexEditing;
    int bells = h.console.screen.bells;
    if (c.typed)
      h.console.Press(kCtrlF5).Line(c.typed);
    else
      h.console.Press(kAltF5);
    h.Run();
    Where after = {v().currentSector, v().cursorOffset, v().editMode, h.console.screen.bells - bells};
    EXPECT_EQ(after, c.after) << c.what;
  }
  EXPECT_TRUE(h.disk.writes.empty());
}

TEST_F(NavigationFixture, Fat12EntryAcrossAnUnreadableSectorRingsAndStays) {
  SetUpLayout(h.program, Fat12());
  Put(kS0 + 1, 511, {0x6F});
  At(kS0 + 1, 511);
  h.program.viewer.editMode = kHexEditing;  // byte 511 is in reach of the cursor only while editing
  h.disk.failRead.insert(kS0 + 2);
  h.console.Press(kAltF5);
  h.Run();
  EXPECT_EQ(h.console.screen.bells, 1);
  EXPECT_EQ(v().currentSector, kS0 + 1);
  EXPECT_EQ(v().cursorOffset, 511);
  EXPECT_EQ(h.program.sectorBuffer[511], 0x6F) << "the current sector stays as it was read";
}

}  // namespace
}  // namespace glim2::test
