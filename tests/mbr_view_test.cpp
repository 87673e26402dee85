#include "editor/views/mbr_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/sector_transfer.h"
#include "base/cp866.h"
#include "support/view_screen.h"
#include "fs/partition_entry.h"

namespace glim2::test {
namespace {

using partition::InEntry;

void PutEntry(std::uint8_t* sector, int entry, std::uint8_t flag, std::uint8_t code, std::uint32_t start,
              std::uint32_t size) {
  PutFields(sector, {{InEntry(entry, partition::kBootFlag), flag},
                     {InEntry(entry, partition::kSystemCode), code},
                     {InEntry(entry, partition::kRelativeStart), start},
                     {InEntry(entry, partition::kRelativeSize), size}});
}

void Sign(std::uint8_t* sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

// A drive of 100 sectors whose sector 10 is a partition table (first byte not EBh).
struct MbrFixture : ::testing::Test {
  Harness h{100};
  void SetUp() override {
    std::uint8_t* t = h.disk.Sector(10);
    PutFields(t, {{InEntry(1, partition::kStartHead), 0x01},
                  {InEntry(1, partition::kStartCylinderSector), 0x0001},
                  {InEntry(1, partition::kEndHead), 0xFE},
                  {InEntry(1, partition::kEndCylinderSector), 0xB2C3}});
    PutEntry(t, 1, 0x80, 0x06, 20, 2048);
    PutEntry(t, 2, 0x00, 0x05, 40, 30);
    PutEntry(t, 4, 0x00, 0x99, 500, 1);  // beyond the drive
    Sign(t);
    h.StartUp();
    ReadSector(h.program, 10, true);
  }
  void Open(std::initializer_list<KeyCode> keys) {
    h.console.Press(kF9).Press('1');
    RunKeys(h, keys);
  }
};

TEST_F(MbrFixture, ShowsTheSelectedEntryAndTheSummaryOfAllFour) {
  Open({});
  const ScreenModel& s = LastScreen(h);
  EXPECT_EQ(ShownRow(s, 1), " Сектор: 0000000A из 00000064 (      0.05Мб)");
  const char* expected[] = {
      " ─1───────────────M─A─S─T─E─R───B─O─O─T───────────────",
      "                 Флаг загрузки: 80",
      "         Нач.раздела - головка: 01",
      "  Нач.раздела - цилиндр/сектор: 0001",
      "                   Код системы: 06 BIGDOS FAT16",
      "         Кон.раздела - головка: FE",
      "  Кон.раздела - цилиндр/сектор: B2C3",
      "",
      "         Отн.номер нач.сектора: 20 / $00000014",
      "                    Отн.размер: 2048 / $00000800 (      1.02Мб)",
      "",
      " ─────────Начало─────Размер──────Конец────────────────",
      "  >80 - 0000001E + 00000800 = 0000081E (      1.02Мб)",
      "   00 - 00000032 + 0000001E = 00000050 (      0.02Мб)",
      "   00 - 0000000A + 00000000 = 0000000A (      0.00Мб)",
      "   00 - 000001FE + 00000001 = 000001FF (      0.00Мб)",
  };
  for (int row = 2; row <= 17; ++row) EXPECT_EQ(ShownRow(s, row), expected[row - 2]) << "row " << row;
  EXPECT_EQ(ShownRow(s, 18), "");
}

TEST_F(MbrFixture, UpDownAndTabKeepTheSelectionWithinTheFourEntries) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    char selected;
  };
  const Case cases[] = {
      {{kUp}, '1'},
      {{kDown}, '2'},
      {{kTab, kTab}, '3'},
      {{kDown, kDown, kDown, kDown, kTab}, '4'},
      {{kDown, kDown, kUp}, '2'},
      // Typed characters whose codes were once those of Down and Up do nothing.
      {{180, 172, 'P', 'H'}, '1'},
  };
  for (const Case& c : cases) {
    h.console.seen.clear();
    Open(c.keys);
    EXPECT_TRUE(RowBegins(LastScreen(h), 2, std::string(" ─") + c.selected)) << ShownRow(LastScreen(h), 2);
    EXPECT_TRUE(RowBegins(LastScreen(h), 13 + (c.selected - '0'), "  >")) << c.selected;
  }
}

TEST(MbrView, TypeNamesAndUnknownCodes) {
  // The DOS program's names, unknown codes, and the types of today's disks.
  const std::pair<std::uint8_t, std::string_view> names[] = {
      {0x01, "FAT12"},
      {0x0E, "BIGDOS FAT16 Ext"},
      {0x42, "Dynamic"},
      {0x00, ""},
      {0x84, ""},
      {0xFF, ""},
      {0x07, "NTFS"},
      {0x27, "WinRE"},
      {0x82, "Linux swap"},
      {0x83, "Linux"},
      {0x85, "Linux Extended"},
      {0x8E, "Linux LVM"},
      {0xA5, "FreeBSD"},
      {0xA6, "OpenBSD"},
      {0xA8, "Darwin UFS"},
      {0xA9, "NetBSD"},
      {0xAF, "HFS+"},
      {0xEE, "GPT"},
      {0xEF, "EFI"},
      {0xFD, "Linux RAID"},
      {0xEA, ""},
  };
  for (auto [code, name] : names) EXPECT_EQ(PartitionTypeName(code), name) << int(code);
}

TEST(MbrView, ValuesOf2To31AndMoreAreUnsignedAndSumsWrap) {
  Harness h(100);
  PutEntry(h.disk.Sector(0), 1, 0, 0x07, 0xFFFFFFF0u, 0x80000000u);
  h.StartUp();
  RunKeys(h, {kF9, '1'});
  const ScreenModel& s = LastScreen(h);
  EXPECT_EQ(LabelValue(s, "Отн.номер нач.сектора: "), "4294967280 / $FFFFFFF0");
  EXPECT_EQ(LabelValue(s, "Отн.размер: ").substr(0, 22), "2147483648 / $80000000");
  EXPECT_EQ(LabelValue(s, "Код системы: "), "07 NTFS");
  EXPECT_TRUE(RowBegins(s, 14, "  >00 - FFFFFFF0 + 80000000 = 7FFFFFF0")) << ShownRow(s, 14);
}

TEST_F(MbrFixture, EnterJumpsToTheEntryAndTheLoopAnalysesTheSector) {
  // Sector 30 is a boot sector, sector 50 another partition table.
  h.disk.Sector(30)[0] = 0xEB;
  Sign(h.disk.Sector(30));
  Sign(h.disk.Sector(50));
  h.program.viewer.cursorOffset = 37;
  h.program.viewer.topOffset = 32;
  Open({kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 30);
  EXPECT_EQ(h.program.viewer.cursorOffset, 0);
  EXPECT_EQ(h.program.viewer.topOffset, 0);
  EXPECT_EQ(h.program.history.entries[h.program.history.index], 30);
  EXPECT_NE(LabelValue(LastScreen(h), "Байт в секторе: "), "<missing>") << "boot sector view opened";

  ReadSector(h.program, 10, true);
  Open({kDown, kEnter});  // entry 2: sector 50, a partition table again
  EXPECT_EQ(h.program.viewer.currentSector, 50);
  EXPECT_TRUE(RowBegins(LastScreen(h), 1, " Сектор: 00000032 из 00000")) << ShownRow(LastScreen(h), 1);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─1──")) << ShownRow(LastScreen(h), 2);
}

TEST_F(MbrFixture, RefusedJumpsStillAskForTheSectorToBeAnalysed) {
  // Entry 4 points beyond the drive: the table reopens itself with entry 1 selected.
  Open({kDown, kDown, kDown, kEnter});
  EXPECT_EQ(h.program.viewer.currentSector, 10);
  EXPECT_EQ(h.program.history.index, 2);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─1──")) << ShownRow(LastScreen(h), 2);
  // Without the signature the sector screen follows.
  h.program.sectorBuffer[510] = 0;
  h.console.seen.clear();
  Open({kDown, kDown, kDown, kEnter});
  EXPECT_EQ(LabelValue(LastScreen(h), "Отн.размер: "), "<missing>");
  EXPECT_EQ(h.program.viewer.currentSector, 10);
}

TEST_F(MbrFixture, F5CountsFromTheShownSectorWhenSigned) {
  struct Case {
    const char* typed;
    std::int32_t sector;
  };
  for (Case c : {Case{"+1", 11}, Case{"5", 5}, Case{"-$A", 0}}) {
    ReadSector(h.program, 10, true);
    h.console.Press(kF9).Press('1').Press(kF5).Line(c.typed);
    h.Run();
    EXPECT_EQ(h.program.viewer.currentSector, c.sector) << c.typed;
  }
  // An empty or unreadable entry keeps the view open.
  ReadSector(h.program, 10, true);
  h.console.seen.clear();
  h.console.Press(kF9).Press('1').Press(kF5).Line("").Press(kF5).Line("zz");
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, 10);
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─1──")) << ShownRow(LastScreen(h), 2);
}

TEST_F(MbrFixture, BackspaceStepsBackAndAnalysesOnlyWhatWasRead) {
  // History: 0, 10. Backspace goes back to 0 (no signature there): the sector screen.
  Open({kBackspace});
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  EXPECT_EQ(h.program.history.index, 1);
  EXPECT_EQ(h.program.history.entries[2], -1);
  EXPECT_TRUE(RowBegins(LastScreen(h), 24, " F1-Помощь")) << ShownRow(LastScreen(h), 24);
  // With nothing to go back to, Backspace only redraws.
  h.console.seen.clear();
  Open({kBackspace});
  EXPECT_TRUE(RowBegins(LastScreen(h), 2, " ─1──")) << ShownRow(LastScreen(h), 2);
  // A step back whose read fails ends the view without a jump.
  ReadSector(h.program, 10, true);
  ReadSector(h.program, 10, true);
  h.disk.failRead.insert(10);
  h.console.Press(kBackspace);
  EXPECT_EQ(MbrView(h.program), ViewEnd::kClosed);
  EXPECT_EQ(h.program.viewer.currentSector, 10);
}

TEST_F(MbrFixture, EveryEndingClearsTheScreenAndEscKeepsTheOffsets) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    bool jumped;
    std::uint16_t cursor;  // a jump goes to the top; Esc and a step back keep the offsets
  };
  const Case cases[] = {{{kEsc}, false, 100}, {{kEnter}, true, 0}, {{kBackspace}, true, 100}};
  for (const Case& c : cases) {
    ReadSector(h.program, 10, true);
    h.program.viewer.cursorOffset = 100;
    h.program.viewer.topOffset = 96;
    for (KeyCode key : c.keys) h.console.Press(key);
    ViewEnd end = MbrView(h.program);
    EXPECT_TRUE(ScreenBlank(h.console.screen));
    EXPECT_EQ(end == ViewEnd::kJumped, c.jumped);
    EXPECT_EQ(h.program.viewer.cursorOffset, c.cursor);
  }
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// Sizes of 2^31 sectors and more are positive megabytes on every drive; on a
// drive of 2^31 sectors and more the starts and ends are 64-bit sums in the
// title row's digits, and Enter leads where they point.
TEST(MbrView, LargeSizesAndStartsOnNarrowAndWideDrives) {
  struct Case {
    std::uint64_t total;
    SectorNumber shown;
    std::uint32_t start;
    std::string summaryTitle, summary, size;  // UTF-8
    SectorNumber enter;
  };
  const Case cases[] = {
      // Below 2^31 sectors the sums wrap in 32 bits, as the Part has them.
      {100, 10, 0xFFFFFFFFu, " ─────────Начало─────Размер──────Конец────────────────",
       "  >00 - 00000009 + FFFFFFFF = 00000008 (2147'483.65Мб)", "4294967295 / $FFFFFFFF (2147'483.65Мб)", 9},
      {6442450944ull, 0x100000000ll, 0x7FFFFFFFu, " ──────────Начало─────Размер───────Конец────────────────",
       "  >00 - 17FFFFFFF + FFFFFFFF = 27FFFFFFE (2147'483.65Мб)", "4294967295 / $FFFFFFFF (2147'483.65Мб)",
       0x17FFFFFFFll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Harness h(16);
    h.disk.reportedSectors = c.total;
    PutEntry(h.disk.Sector(0), 1, 0, 0x83, c.start, 0xFFFFFFFFu);
    h.StartUp();
    h.program.viewer.currentSector = c.shown;
    std::memcpy(h.program.sectorBuffer.data(), h.disk.Sector(0), 512);
    h.console.Press(kEnter);
    MbrView(h.program);
    const ScreenModel& s = LastScreen(h);
    EXPECT_EQ(ShownRow(s, 13), c.summaryTitle);
    EXPECT_EQ(ShownRow(s, 14), c.summary);
    EXPECT_EQ(LabelValue(s, "Отн.размер: "), c.size);
    EXPECT_EQ(h.program.viewer.currentSector, c.enter);
  }
}

// Extended boot records as real disks chain them: the link to the next record
// counts from the start of the extended partition, the logical drive's own
// entry from the record itself.
struct EbrChain : ::testing::Test {
  // Extended partition at 100 of 400 sectors; records at 100, 150 and 250.
  Harness h{600};
  void SetUp() override {
    PutEntry(h.disk.Sector(0), 1, 0x80, 0x06, 10, 80);
    PutEntry(h.disk.Sector(0), 2, 0, 0x0F, 100, 400);
    PutEntry(h.disk.Sector(100), 1, 0, 0x83, 5, 40);
    PutEntry(h.disk.Sector(100), 2, 0, 0x05, 50, 100);  // the next record at 100 + 50
    PutEntry(h.disk.Sector(150), 1, 0, 0x83, 5, 90);
    PutEntry(h.disk.Sector(150), 2, 0, 0x05, 150, 100);  // at 100 + 150, not 150 + 150
    PutEntry(h.disk.Sector(250), 1, 0, 0x07, 5, 90);
    for (int s : {0, 100, 150, 250, 300}) Sign(h.disk.Sector(s));
    h.StartUp();
  }
  SectorNumber Enter(std::initializer_list<KeyCode> keys) {
    RunKeys(h, keys);
    return h.program.viewer.currentSector;
  }
};

TEST_F(EbrChain, LinksCountFromTheExtendedPartitionsStart) {
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter}), 100);
  EXPECT_TRUE(RowBegins(LastScreen(h), 15, "   00 - 00000096 + 00000064 = 000000FA"))
      << ShownRow(LastScreen(h), 15);
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter}), 150);
  // The link's summary row shows where it leads; the logical drive's counts from here.
  EXPECT_TRUE(RowBegins(LastScreen(h), 14, "  >00 - 0000009B + 0000005A")) << ShownRow(LastScreen(h), 14);
  EXPECT_TRUE(RowBegins(LastScreen(h), 15, "   00 - 000000FA + 00000064")) << ShownRow(LastScreen(h), 15);
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter}), 250);
  EXPECT_EQ(Enter({kF9, '1', kEnter}), 255);  // the logical drive: from the record
  // F5 back into the chain keeps the remembered start; Backspace too.
  h.console.Press(kF5).Line("150");
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter}), 250);
  EXPECT_EQ(Enter({kBackspace, kF9, '1', kDown, kEnter}), 250);
}

TEST_F(EbrChain, WithNothingRememberedLinksCountFromTheSectorShown) {
  // Reached by F5 alone, the record's link counts from itself, as the sector shown.
  h.console.Press(kF5).Line("150");
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter}), 300);
  // A partition table outside the extended partition sets a new start.
  h.console.Press(kF5).Line("0");
  EXPECT_EQ(Enter({kF9, '1', kDown, kEnter, kF9, '1', kDown, kEnter, kF9, '1', kDown, kEnter}), 250);
}

}  // namespace
}  // namespace glim2::test
