// The UTF-8 reading of the sector screen (encoding 4): one cell per byte, a
// character of code page 866 on its first byte and blanks on the rest, "." for
// every byte of a sequence that is invalid, cut, or of a character the code
// page lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "editor/main_loop.h"
#include "editor/sector_screen.h"
#include "support/harness.h"
#include "term/keys.h"

namespace glim2::test {
namespace {

// The cells of the character column for `length` bytes from `at`, read from
// the dump rows, so a run may cross a row end.
std::string Cells(const Sector& sector, int at, int length, std::uint8_t encoding = kUtf) {
  std::string cells;
  for (int offset = at; offset < at + length; ++offset) {
    std::string row = DumpLine(sector, static_cast<std::uint16_t>(offset & ~15), encoding);
    cells += row[63 + offset % 16];
  }
  return cells;
}

Sector Filled(std::uint8_t filler) {
  Sector sector;
  sector.fill(filler);
  return sector;
}

TEST(Utf8Reading, EveryByteValueAlone) {
  // Below 80h a byte shows as in the DOS reading; from 80h on no byte is a
  // character by itself.
  for (int b = 0; b < 256; ++b) {
    Sector sector = Filled('x');
    sector[100] = static_cast<std::uint8_t>(b);
    std::string expected = b < 0x80 ? Cells(sector, 100, 1, kDos) : ".";
    EXPECT_EQ(Cells(sector, 99, 3), "x" + expected + "x") << b;
  }
}

TEST(Utf8Reading, SequencesValidAndInvalid) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;  // UTF-8 of the cells, one per byte
  };
  const Case cases[] = {
      {"2 bytes, Cyrillic", "П", "П "},
      {"2 bytes, lower case", "я", "я "},
      {"2 bytes, Ё and ё", "Ёё", "Ё ё "},
      {"2 bytes, degree sign", "°", "° "},
      {"2 bytes, no-break space", "\xC2\xA0", "\xC2\xA0 "},
      {"2 bytes, a character 866 lacks", "é", ".."},
      {"3 bytes, box drawing", "╔═╗", "╔  ═  ╗  "},
      {"3 bytes, numero sign", "№", "№  "},
      {"3 bytes, a character 866 lacks", "€", "..."},
      {"3 bytes, the glyphs of control codes", "☺•⌂", "........."},
      {"4 bytes, valid but never in 866", "\xF0\x9F\x98\x80", "...."},
      {"4 bytes, the last code point", "\xF4\x8F\xBF\xBF", "...."},
      {"overlong 2 bytes", "\xC0\x80\xC1\x81", "...."},
      {"overlong 3 bytes of П", "\xE0\x90\x9F", "..."},
      {"overlong 4 bytes", "\xF0\x80\x80\x80", "...."},
      {"surrogate", "\xED\xA0\x80", "..."},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "...."},
      {"lead bytes F5h and up", "\xF5\x80\xFF", "..."},
      {"lone continuation", "\x9F", "."},
      {"a continuation too many", "П\xBF", "П ."},
      {"lead cut by ASCII", "\xD0"
                            "A",
       ".A"},
      {"3-byte lead cut after one", "\xE2\x94"
                                    "x",
       "..x"},
      {"lead before a valid letter", "\xD0П", ".П "},
      {"ASCII and control codes", "a\x07\x0A\x0D\x08\x09\x1B", std::string("a.....") + Cp866Glyph(0x1B).data()},
      {"Cyrillic and Latin", "Привет из exFAT", "П р и в е т  и з  exFAT"},
  };
  for (const Case& c : cases) {
    Sector sector = Filled('x');
    std::memcpy(sector.data() + 200, c.bytes.data(), c.bytes.size());
    const int length = static_cast<int>(c.bytes.size());
    EXPECT_EQ(Cells(sector, 199, length + 2), "x" + Cp866FromUtf8(c.shown) + "x") << c.name;
  }
}

TEST(Utf8Reading, RowEndsAndTheSectorEnd) {
  struct Case {
    const char* name;
    int at;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"2 bytes over a row end", 0x4F, "П", "П "},
      {"3 bytes over a row end", 0x4E, "╬", "╬  "},
      {"3 bytes, the last one on the next row", 0x4F, "╬", "╬  "},
      {"invalid over a row end", 0x4F, "\xE0\x80\x80", "..."},
      {"2 bytes ending the sector", 510, "ж", "ж "},
      {"3 bytes ending the sector", 509, "▓", "▓  "},
      {"2 bytes cut by the sector end", 511, "\xD0", "."},
      {"3 bytes cut by the sector end", 510, "\xE2\x96", ".."},
      {"4 bytes cut by the sector end", 509, "\xF0\x9F\x98", "..."},
  };
  for (const Case& c : cases) {
    Sector sector = Filled('x');
    std::memcpy(sector.data() + c.at, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(Cells(sector, c.at, static_cast<int>(c.bytes.size())), Cp866FromUtf8(c.shown)) << c.name;
  }
  // The window may begin inside a sequence: its continuation bytes still
  // belong to the lead on the row above.
  Sector sector = Filled('x');
  std::memcpy(sector.data() + 0x3F, "═", 3);
  EXPECT_EQ(DumpLine(sector, 0x40, kUtf).substr(63, 4), "  xx");
}

TEST(Utf8Reading, NoSectorEverShowsAConsoleControlCode) {
  // Random sectors, half of them UTF-8 Cyrillic with noise: no cell is 7, 8,
  // 10 or 13.
  std::uint32_t seed = 17;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<std::uint8_t>(seed >> 16); };
  for (int round = 0; round < 200; ++round) {
    Sector sector;
    for (int j = 0; j < kSectorSize; ++j) {
      std::uint8_t b = next();
      if (round % 2 && j % 2 == 0) b = b & 1 ? 0xD0 : 0xD1;
      sector[j] = b;
    }
    for (int r = 0; r < kSectorSize; r += 16)
      for (char cell : DumpLine(sector, static_cast<std::uint16_t>(r), kUtf).substr(63))
        EXPECT_TRUE(cell != 7 && cell != 8 && cell != 10 && cell != 13) << round << " row " << r;
  }
}

TEST(Utf8Reading, TheTitleNamesItAndEditingStoresWhatItAlwaysStored) {
  Harness h;
  h.StartUp();
  h.Remember();
  // F8 three times: UTF; F4, Tab: character editing; a Cyrillic letter typed.
  h.console.Press(kF8).Press(kF8).Press(kF8).Press(kF4).Press(kTab).Type("ж");
  h.Run();
  EXPECT_EQ(h.console.screen.Row(1).substr(76, 3), "UTF");
  EXPECT_EQ(h.program.sectorBuffer[0], 0xA6);  // ж in code page 866, one byte
  EXPECT_EQ(h.program.viewer.cursorOffset, 1);
}

// The README's key table and encodings section and the man page's F8 entry
// name every reading the title row shows as F8 goes round.
TEST(Utf8Reading, TheDocumentsNameEveryReadingTheTitleRowShows) {
  auto text = [](const std::string& name) {
    std::ifstream in(std::string(GLIM2_SOURCE_DIR) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string readme = text("README.md"), manual = text("doc/glim2.1");
  const std::string keyRow = readme.substr(readme.find("| Next encoding"), 40);
  const std::string encodings = readme.substr(readme.find("## Encodings"), 1200);
  const std::string f8 = manual.substr(manual.find(".B F8"), 200);
  Harness h;
  h.StartUp();
  std::vector<std::string> shown;
  for (int step = 0; step < 4; ++step) {
    DrawSectorScreen(h.program);
    shown.push_back(h.console.screen.Row(1).substr(76, 3));
    h.console.Press(kF8);
    h.Run();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"DOS", "Win", "Uni", "UTF"}));
  for (const std::string& name : shown) {
    EXPECT_NE(keyRow.find(name), std::string::npos) << keyRow;
    EXPECT_NE(encodings.find("- " + name + ": "), std::string::npos) << name;
    EXPECT_NE(f8.find(name + " ("), std::string::npos) << f8;
  }
  EXPECT_NE(encodings.find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace glim2::test
