/*
 * The tests set the view state and the sector bytes directly, draw the screen once without any
 * keys, and compare whole rows or fixed columns of the resulting 80-column text. The state
 * persists between drawings within a test, so each case sets the fields it depends on. Rows are
 * read in UTF-8 when compared with readable text and in code page 866 when columns matter, since
 * there each character is one byte. Column numbers count from 1 as on the screen, while string
 * positions count from 0.
 */
#include "editor/sector_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp866.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

// The digits over the hex part stand in columns 9 to 60, those over the characters in columns 64
// to 79. The same row is expected above and below the dump.
const std::string kRulerRow =
    "────────0──1──2──3────4──5──6──7────8──9──A──B────C──D──E──F───0123456789ABCDEF─";

std::string Blank(std::size_t n) { return std::string(n, ' '); }
// Built from a range of codes, so a 00 byte is kept; a string literal turned into a string would
// end there.
std::string Bytes(std::initializer_list<std::uint8_t> codes) {
  return std::string(codes.begin(), codes.end());
}

// A 64-sector drive: its size text is " из 00000040 (      0.03Мб)".
struct Screen : ::testing::Test {
  // It must stay the first member: the two references below are bound into it, and members are
  // initialised in the order they are declared.
  Harness h{64};
  ViewerState& v = h.program.viewer;
  Sector& sector = h.program.sectorBuffer;

  void SetUp() override { h.StartUp(); }
  void Draw() { DrawSectorScreen(h.program); }
  std::string Row(int row) const { return h.console.screen.Row(row); }  // code page 866
};

TEST_F(Screen, TitleRowColumnByColumn) {
  // The focus differs from the cursor on purpose: the title has to show 00C0 and its byte A5, not
  // the address C5.
  v.topOffset = 0xC0;
  v.cursorOffset = 0xC5;  // viewing: the focus is the first byte shown
  sector[0xC0] = 0xA5;
  Draw();
  struct Field {
    int column;
    std::string text;
  };
  const Field fields[] = {
      {1, " "},    {2, "Сектор: "_dos}, {10, "00000000"},  {18, h.program.drive.sizeText},
      {45, "  "},  {47, "Адрес "_dos},  {53, "00C0"},      {57, ": "},
      {59, "A5"},  {61, " = "},         {64, "1010-0101"}, {73, "    "},
      {77, "DOS"}, {80, " "},
  };
  EXPECT_EQ(h.program.drive.sizeText, " из 00000040 (      0.03Мб)"_dos);
  std::string row = Row(1);
  // The column is lowered by one for substr. The fields join without gaps: the size text has 27
  // characters from column 18, so the next field starts at 45.
  for (const auto& f : fields) EXPECT_EQ(row.substr(f.column - 1, f.text.size()), f.text) << f.column;
}

TEST_F(Screen, TitleRowInEachModeAndEncoding) {
  struct Case {
    std::uint8_t mode, encoding;
    bool modified;
    std::int32_t sector;
    std::uint16_t top, cursor;
    std::uint8_t byte;
    std::string title;
  };
  // Between them the cases cover the star of a modified buffer, the address following the cursor
  // when editing, and a sector of -1 shown as FFFFFFFF.
  const Case cases[] = {
      {kViewing, kDos, false, 0, 0xC0, 0xC0, 0xA5,
       " Сектор: 00000000 из 00000040 (      0.03Мб)  Адрес 00C0: A5 = 1010-0101    DOS "},
      {kHexEditing, kWin, true, 0x12345678, 0xC0, 0x1FF, 0xFF,
       "*Сектор: 12345678 из 00000040 (      0.03Мб)  Адрес 01FF: FF = 1111-1111    Win "},
      {kCharEditing, kUni, false, -1, 0x10, 0x25, 0x00,
       " Сектор: FFFFFFFF из 00000040 (      0.03Мб)  Адрес 0025: 00 = 0000-0000    Uni "},
  };
  for (const auto& c : cases) {
    v.editMode = c.mode;
    v.encoding = c.encoding;
    v.modified = c.modified;
    v.currentSector = c.sector;
    v.topOffset = c.top;
    v.cursorOffset = c.cursor;
    sector[c.cursor] = c.byte;
    Draw();
    EXPECT_EQ(h.Row(1), c.title);
    EXPECT_EQ(h.Row(2), kRulerRow);
  }
}

// 2^31 - 1 sectors have 1073'741.82 megabytes, one character more than usual.
// The title then gives up one of the four blanks before the encoding name, so
// it still ends in column 79 and the ruler stays on row 2.
TEST_F(Screen, TitleOfTheLargestDriveStaysOnRow1) {
  h.disk.reportedSectors = 0x7FFFFFFF;  // only the size is reported, nothing is read there
  // Starting up again makes the size text anew from the reported count.
  h.StartUp();
  EXPECT_EQ(h.program.drive.sizeText, " из 7FFFFFFF (1073'741.82Мб)"_dos);
  h.program.viewer.modified = true;
  Draw();
  EXPECT_EQ(h.Row(1), "*Сектор: 00000000 из 7FFFFFFF (1073'741.82Мб)  Адрес 0000: 00 = 0000-0000   DOS ");
  EXPECT_EQ(h.Row(2), kRulerRow);
  // The dump still begins on row 3: a title that ran over its row would have pushed it down.
  EXPECT_EQ(h.Row(3).substr(0, 7), " 0000: ");

  // The longest megabytes text (12 characters) leaves two blanks.
  h.program.drive.sizeText = " из 80000000 (-1073'741.82Мб)"_dos;
  Draw();
  EXPECT_EQ(h.Row(1), "*Сектор: 00000000 из 80000000 (-1073'741.82Мб)  Адрес 0000: 00 = 0000-0000  DOS ");
  EXPECT_EQ(h.Row(2), kRulerRow);
}

// An encoding value none of the four (a state the keys never make) shows as
// DOS in the title and in the character column alike.
TEST_F(Screen, AnEncodingOutOfRangeShowsAsDos) {
  // These codes tell the encodings apart: DOS shows 80h as itself, while Win shows a dot for it.
  for (int i = 0; i < 16; ++i) sector[i] = static_cast<std::uint8_t>(0x80 + i);
  for (std::uint8_t encoding : {0, 5, 255}) {
    v.encoding = encoding;
    Draw();
    EXPECT_EQ(Row(1), TitleText(h.program.drive, v, sector) + " ") << int{encoding};
    // Position 76 is column 77, where the encoding name begins whatever its value.
    EXPECT_EQ(Row(1).substr(76), "DOS ") << int{encoding};
    EXPECT_EQ(Row(3), DumpLine(sector, 0, kDos) + " ") << int{encoding};
  }
}

TEST_F(Screen, RulersStandAboveTheirDigits) {
  Draw();
  EXPECT_EQ(h.Row(2), kRulerRow);
  EXPECT_EQ(h.Row(23), kRulerRow);
  // Each byte takes three columns, and every group of four adds two for its dash: byte 4 is at 9 +
  // 4 * 3 + 2 = 23, byte 15 at 9 + 15 * 3 + 6 = 60.
  const int secondDigit[16] = {9, 12, 15, 18, 23, 26, 29, 32, 37, 40, 43, 46, 51, 54, 57, 60};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(Row(2)[secondDigit[k] - 1], "0123456789ABCDEF"[k]) << k;
    EXPECT_EQ(Row(2)[63 + k], "0123456789ABCDEF"[k]) << k;
  }
}

TEST_F(Screen, DumpRowOfTheBytes00To0F) {
  // Offset 40h is the fifth line of the dump, which starts on row 3, hence row 7.
  for (int i = 0; i < 16; ++i) sector[0x40 + i] = static_cast<std::uint8_t>(i);
  Draw();
  // The codes 07 to 0A and 0D become dots, because a console would obey them as bell, backspace,
  // tab and line ends instead of showing them. The other low codes pass through.
  EXPECT_EQ(Row(7), " 0040: 00 01 02 03 - 04 05 06 07 - 08 09 0A 0B - 0C 0D 0E 0F   " +
                        Bytes({0, 1, 2, 3, 4, 5, 6, '.', '.', '.', '.', 0x0B, 0x0C, '.', 0x0E, 0x0F}) + " ");
}

TEST_F(Screen, ViewingFromC0ShowsTheOffsetsC0To1F0) {
  v.topOffset = 0xC0;
  Draw();
  // Twenty rows of 16 bytes are 320, and C0h is 192, so this view ends exactly at byte 511.
  for (int k = 0; k < 20; ++k) {
    char expected[8];
    // The text is seven characters, which with the terminator fills the array of 8.
    std::snprintf(expected, sizeof expected, " %04X: ", 0xC0 + 16 * k);
    EXPECT_EQ(Row(3 + k).substr(0, 7), expected);
  }
}

TEST_F(Screen, CharacterColumnInEachEncoding) {
  // In Uni a low byte followed by 04 is a Cyrillic letter: 1F 04 is U+041F, shown as 8F in code
  // page 866, and 01 04 is U+0401, shown as F0. The pair 41 04 starts at the odd position 7 and
  // still gives E1, so letters need not begin at even offsets.
  const std::uint8_t row40[16] = {0x1F, 0x04, 0x40, 0x04, 0x41, 0x00, 0x04, 0x41,
                                  0x04, 0x04, 0x0A, 0x0D, 0x01, 0x04, 0x51, 0x10};
  // Win letters are translated to code page 866: C0 becomes 80, FF becomes EF and A8 becomes F0.
  // Codes such as 98 show as a dot.
  const std::uint8_t row50[16] = {0x04, 0x20, 0xC0, 0xDF, 0xE0, 0xFF, 0xA8, 0xB8,
                                  0x98, 0x7F, 0x80, 0xBF, 0xF0, 0xEF, 0x00, 0x09};
  std::copy(std::begin(row40), std::end(row40), sector.begin() + 0x40);
  std::copy(std::begin(row50), std::end(row50), sector.begin() + 0x50);
  struct Case {
    std::uint8_t encoding;
    std::string row40, row50;
  };
  const Case cases[] = {
      {kDos, Bytes({0x1F, 4, 0x40, 4, 'A', 0, 4, 'A', 4, 4, '.', '.', 1, 4, 'Q', 0x10}),
       Bytes({4, ' ', 0xC0, 0xDF, 0xE0, 0xFF, 0xA8, 0xB8, 0x98, 0x7F, 0x80, 0xBF, 0xF0, 0xEF, 0, '.'})},
      {kWin, Bytes({0x1F, 4, 0x40, 4, 'A', 0, 4, 'A', 4, 4, '.', '.', 1, 4, 'Q', 0x10}),
       Bytes({4, ' ', 0x80, 0x9F, 0xA0, 0xEF, 0xF0, 0xF1, '.', 0x7F, '.', '.', 0xE0, 0xAF, 0, '.'})},
      // Byte 15 of row 40h pairs with byte 0 of row 50h: А.
      {kUni, Bytes({0x8F, ' ', 0xE0, ' ', 'A', '.', ' ', 0xE1, '.', ' ', '.', '.', 0xF0, ' ', 'Q', 0x80}),
       Bytes({' ', ' ', 0xC0, 0xDF, 0xE0, 0xFF, 0xA8, 0xB8, 0x98, 0x7F, 0x80, 0xBF, 0xF0, 0xEF, 0, '.'})},
  };
  for (const auto& c : cases) {
    v.encoding = c.encoding;
    Draw();
    // The slice runs from column 64 to the end: 16 characters and the closing blank.
    EXPECT_EQ(Row(7).substr(63), c.row40 + " ") << int{c.encoding};
    EXPECT_EQ(Row(8).substr(63), c.row50 + " ") << int{c.encoding};
  }
}

TEST_F(Screen, UniAtOffset511TakesTheMissingByteAs00) {
  struct Case {
    std::uint8_t b510, b511;
    std::string shown;
  };
  const Case cases[] = {
      {0x10, 0x04, Bytes({0x80, ' '})},  // a letter whose high byte is the last one
      {0x41, 0x10, Bytes({'A', 0x10})},  // 10h at 511 is no letter: nothing follows it
      {0x04, 0x04, Bytes({'.', ' '})},
      {0x0D, 0x0A, Bytes({'.', '.'})},
  };
  v.encoding = kUni;
  // From offset 192 the last dump row is 01F0 on row 22. Bytes 510 and 511 then stand in columns
  // 78 and 79.
  v.topOffset = 192;
  for (const auto& c : cases) {
    sector[510] = c.b510;
    sector[511] = c.b511;
    Draw();
    EXPECT_EQ(Row(22).substr(0, 7), " 01F0: ");
    EXPECT_EQ(Row(22).substr(77), c.shown + " ") << int{c.b510} << " " << int{c.b511};
  }
}

TEST_F(Screen, HelpPagesOverwriteWhateverStoodOnRows24And25) {
  const std::string pages[4][2] = {
      {" F1-Помощь  F2-Сохр.в файл  F3-Копир.в буф.  F4-Ред/Просм.  Tab-Ред.код/симв.",
       " F5-Сектор...  F7-Поиск...  F8-Кодировка  F9-Показать как...  F10-Выход"},
      {" SHFT: F2-Сохр.измен.  F7-Продолж.поиск  F5-Кластер...", ""},
      {" CTRL: F2-Считать из файла  F3-Вставить из буф.  PgUp/PgDn-Пред./след.сектор",
       "       F5-В FAT на кластер..."},
      {" ALT:  F2-Сохр.в файл неск.секторов  F5-По цепочке FAT  F9-Dec<->Hex", ""},
  };
  // The width is counted after conversion, since in UTF-8 each Cyrillic letter takes two bytes and
  // the padding would come out short.
  auto padded = [](const std::string& utf8) { return utf8 + Blank(80 - Cp866FromUtf8(utf8).size()); };
  for (int page = 0; page < 4; ++page) {
    h.console.MoveCursor(1, 24);
    // 159 characters fill row 24 and row 25 up to column 79, so leftovers would show beside a
    // short page or in an empty second row.
    h.console.Write(std::string(159, 'X'));
    v.helpPage = static_cast<std::uint8_t>(page);
    Draw();
    EXPECT_EQ(h.Row(24), padded(pages[page][0])) << page;
    EXPECT_EQ(h.Row(25), padded(pages[page][1])) << page;
  }
}

TEST_F(Screen, CursorAfterDrawing) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t top, cursor;
    bool lowNibble;
    int column, row;
  };
  // The row is 3 + (cursor - top) / 16. For 1FFh from C0h that is 3 + 19 = 22, and byte 15 has its
  // hex digits in columns 59 and 60 and its character in 64 + 15 = 79. The nibble matters only in
  // hex editing, and viewing parks the cursor at column 1 of row 25.
  const Case cases[] = {
      {kViewing, 0xC0, 0xC0, false, 1, 25},     {kViewing, 0, 300, true, 1, 25},
      {kHexEditing, 0xC0, 0x1FF, true, 60, 22}, {kHexEditing, 0xC0, 0x1FF, false, 59, 22},
      {kHexEditing, 0, 0, false, 8, 3},         {kHexEditing, 0, 3, true, 18, 3},
      {kHexEditing, 0, 4, false, 22, 3},        {kHexEditing, 0x10, 0x1F, false, 59, 3},
      {kCharEditing, 0x10, 0x25, false, 69, 4}, {kCharEditing, 0xC0, 0x1FF, true, 79, 22},
      {kCharEditing, 0, 0, true, 64, 3},
  };
  for (const auto& c : cases) {
    v.editMode = c.mode;
    v.topOffset = c.top;
    v.cursorOffset = c.cursor;
    v.lowNibble = c.lowNibble;
    Draw();
    EXPECT_EQ(h.console.screen.column, c.column) << int{c.mode} << " " << c.cursor;
    EXPECT_EQ(h.console.screen.row, c.row) << int{c.mode} << " " << c.cursor;
  }
}

// Drives of 2^31 sectors and more: both numbers in as many hex digits as the
// total needs; when they leave no room for the word "Адрес", it gives up its
// place. Sizes: sectors / 2000 megabytes (e.g. 6442450944 / 2000 = 3221225.47).
TEST_F(Screen, TitleOfWideDrives) {
  struct Case {
    std::uint64_t total;
    std::int64_t current;
    std::string row;
  };
  // The total sets the width of both numbers: 2^32 is 100000000, nine digits, so sector 5 becomes
  // 000000005. For 2^48 sectors, 2^48 / 2000 megabytes divided by a million gives 140737.49 of the
  // larger unit.
  const Case cases[] = {
      {1ull << 31, (1ll << 31) - 1,
       "*Сектор: 7FFFFFFF из 80000000 (1073'741.82Мб)  Адрес 0000: 00 = 0000-0000   DOS "},
      {1ull << 32, 5, "*Сектор: 000000005 из 100000000 (2147'483.65Мб)  Адрес 0000: 00 = 0000-0000 DOS "},
      {6442450944ull, 0x100000005, "*Сектор: 100000005 из 180000000 (3221'225.47Мб)  Адрес 0000: 00 = 0000-0000 DOS "},
      {1ull << 40, (1ll << 40) - 1, "*Сектор: 0FFFFFFFFFF из 10000000000 (549755'813.89Мб) 0000: 00 = 0000-0000  DOS "},
      // Larger still: thousands of gigabytes ("Тб") and of those ("Пб"), the last without aligning blanks.
      {1ull << 48, (1ll << 48) - 1, "*Сектор: 0FFFFFFFFFFFF из 1000000000000 (140'737.49Тб) 0000: 00 = 0000-0000 DOS "},
      {(1ull << 54) - 1, 0, "*Сектор: 00000000000000 из 3FFFFFFFFFFFFF (9'007.20Пб) 0000: 00 = 0000-0000 DOS "},
  };
  for (const Case& c : cases) {
    h.disk.reportedSectors = c.total;
    h.StartUp();
    // The current sector is set only after the start, and directly, so no sector that far out has
    // to be read.
    h.program.viewer.currentSector = c.current;
    h.program.viewer.modified = true;
    Draw();
    EXPECT_EQ(h.Row(1), c.row) << c.total;
    // Even the widest title must leave the ruler on its own row.
    EXPECT_EQ(h.Row(2), kRulerRow) << c.total;
  }
}

}  // namespace
}  // namespace glim2::test
