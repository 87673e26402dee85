/*
 * Checks the search one stage at a time, then as a whole. Typed text is converted to CP866,
 * upper-cased, split into a pattern table and compiled into a matcher, which is run on single
 * sectors built in memory. The later tests start the search on a scripted disk and console, and
 * look at the reads, bells, keys and viewer state it leaves behind. Expected bytes in the other
 * encodings come from small converters here, so that the search is not checked against its own
 * tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/encodings.h"
#include "editor/main_loop.h"
#include "editor/sector_screen.h"
#include "editor/sector_transfer.h"
#include "editor/tools/scan_drive.h"
#include "editor/tools/search.h"
#include "editor/tools/search_patterns.h"
#include "editor/tools/search_sector.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

// The row as UTF-8 begins with the text.
bool RowStartsWith(const ScreenModel& screen, int row, std::string_view utf8) {
  return screen.RowUtf8(row).starts_with(utf8);
}

// Takes the typed text through the steps in the order the table needs: CP866 first, then upper
// case, then splitting. Slots from table.count on are left out of the result.
std::vector<std::string> Patterns(std::string_view typed, int* bad = nullptr) {
  PatternTable table;
  int badValues = BuildPatternTable(UpCaseText(Cp866FromUtf8(typed)), table);
  if (bad) *bad = badValues;
  return {table.slots.begin(), table.slots.begin() + table.count};
}

TEST(SearchString, AlternativesAndByteLists) {
  struct Case {
    const char* typed;
    std::vector<std::string> patterns;
    int bad;
  };
  // A leading ! makes an alternative a list of byte values. A value of digits alone is decimal, so
  // 77 is 4Dh; $ or a hex letter makes it hexadecimal, so 4D is 4Dh too. Values keep their low
  // byte: 256 gives 00, 0D0A gives 0A, -$1F is -31 and gives E1. An unreadable value counts as bad
  // and becomes 00. Empty alternatives make no pattern, but blanks in a text belong to it. ё and Ё
  // stay two different letters, because upper-casing does not join them.
  const Case cases[] = {
      {"abc", {"ABC"}, 0},
      {"a b ", {"A B "}, 0},
      {"abc|", {"ABC"}, 0},
      {"|abc", {"ABC"}, 0},
      {"a |b", {"A ", "B"}, 0},
      {"||", {}, 0},
      {"B|A", {"B", "A"}, 0},
      {"!77, 90", {"\x4D\x5A"}, 0},
      {"!$4D $5A", {"\x4D\x5A"}, 0},
      {"!4D 5A", {"\x4D\x5A"}, 0},
      {"!4d,,5a", {"\x4D\x5A"}, 0},
      {"!10 0A $0A", {"\x0A\x0A\x0A"}, 0},
      {"!256 0D0A -1 -$1F", {std::string("\x00\x0A\xFF\xE1", 4)}, 0},
      {"!-1F", {std::string(1, '\0')}, 1},
      {"!zz", {std::string(1, '\0')}, 1},
      {"!zz 41 q", {std::string("\x00\x29\x00", 3)}, 2},
      {"!", {}, 0},
      {"! , ,", {}, 0},
      {"!97", {"\x61"}, 0},
      {"привет|!$41|!41", {Cp866FromUtf8("ПРИВЕТ"), "A", ")"}, 0},
      {"ёЁ", {"\xF1\xF0"}, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so a count that was not written would show.
    int bad = -1;
    EXPECT_EQ(Patterns(c.typed, &bad), c.patterns) << c.typed;
    EXPECT_EQ(bad, c.bad) << c.typed;
  }
}

TEST(SearchString, SixteenPatternsAtMostTheRestIgnored) {
  std::string typed;
  // a to r are 18 letters, each giving a text and a bad byte list: 36 alternatives for 16 places.
  // The first 16 are eight letters and eight lists, hence the eight bad values below.
  for (char c = 'a'; c <= 'r'; ++c) typed += std::string(1, c) + "|!zz|";
  std::vector<std::string> patterns;
  int bad = 0;
  patterns = Patterns(typed, &bad);
  ASSERT_EQ(patterns.size(), 16u);
  EXPECT_EQ(patterns[0], "A");
  EXPECT_EQ(patterns[1], std::string(1, '\0'));
  EXPECT_EQ(patterns[15], std::string(1, '\0'));
  EXPECT_EQ(bad, 8);  // the byte lists past the table are not even read
}

TEST(SearchString, PlusExpansion) {
  struct Case {
    const char* typed;
    const char* searchText;
    const char* expanded;
  };
  // A leading + stands for the previous search text, followed by a bar unless that text is empty
  // or ends in one already. A + further inside is an ordinary character.
  const Case cases[] = {
      {"+xyz", "abc", "abc|xyz"}, {"+", "abc", "abc|"}, {"+d", "abc|", "abc|d"},
      {"+d", "", "d"},            {"x+y", "abc", "x+y"}, {"abc", "old", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandSearchString(c.typed, c.searchText), c.expanded) << c.typed;
  // 200 + 1 + 200 characters would be 401; the result is cut to 255.
  EXPECT_EQ(ExpandSearchString("+" + std::string(200, 'b'), std::string(200, 'a')).size(), 255u);
}

// A sector with the given bytes at the given offsets, the rest a filler that
// matches nothing below.
struct SectorCase {
  const char* name;
  // Copied in order without a bounds check, so each offset plus its length must stay within 512.
  std::vector<std::pair<int, std::string>> content;
  const char* typed;
  int offset;  // -1: no match
  // 1 is CP866, 2 CP1251, 3 UTF-16LE and 4 UTF-8. It is not looked at when offset is -1.
  int reading;
};

// Takes ints because a value such as 0x99 in braces would be a narrowing error where char is
// signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Handles ASCII and two-byte sequences, enough for Cyrillic; a longer sequence would come out
// wrong. Low byte first: П is D0 9F, so 10h shifted left by 6 plus 1Fh is 041Fh, stored as 1F 04.
std::string Utf16(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    if (c >= 0xC0) {
      cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else {
      ++i;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

std::string Win1251(std::string_view utf8) {
  std::string out;
  for (unsigned char c : Cp866FromUtf8(utf8)) {
    int b = c;
    // In CP866 the small letters are split by a gap: А to п are 80h to AFh, р to я E0h to EFh.
    // CP1251 has them in one run from C0h to FFh, so the first part moves by 40h and the second by
    // 10h. Thus п goes from AFh to EFh and р from E0h to F0h. ё and Ё lie outside the run, and
    // other bytes pass unchanged.
    if (c >= 0x80 && c <= 0xAF) b = c + 0x40;
    else if (c >= 0xE0 && c <= 0xEF) b = c + 0x10;
    else if (c == 0xF0) b = 0xA8;
    else if (c == 0xF1) b = 0xB8;
    out += static_cast<char>(b);
  }
  return out;
}

template <std::size_t N>
void ExpectFirstMatches(const SectorCase (&cases)[N]) {
  for (const SectorCase& c : cases) {
    std::uint8_t sector[kSectorSize];
    std::memset(sector, 0x2E, sizeof sector);
    for (const auto& [at, bytes] : c.content) std::memcpy(sector + at, bytes.data(), bytes.size());
    PatternTable table;
    BuildPatternTable(UpCaseText(Cp866FromUtf8(c.typed)), table);
    SectorMatcher matcher = CompileMatcher(table);
    // Both settings of the flag must give the same hit, so each case is run twice.
    for (bool scalar : {false, true}) {
      auto hit = FindFirstMatch(matcher, sector, scalar);
      if (c.offset < 0) {
        // The message is evaluated when the check fails, and then hit does hold a value.
        EXPECT_FALSE(hit) << c.name << " at " << hit->offset;
        continue;
      }
      // Returns from this function on failure, so the cases after it are not run.
      ASSERT_TRUE(hit) << c.name;
      EXPECT_EQ(hit->offset, c.offset) << c.name;
      EXPECT_EQ(hit->reading, c.reading) << c.name;
    }
  }
}

TEST(SearchSector, ReadingsPatternsAndOffsets) {
  // The order of preference is reading, then pattern, then offset: for B|A the B at 400 beats the
  // A at 10. Letters of the sector are compared in upper case, which is why !65 finds both a and
  // A, while !97, a small a, finds neither. In the UTF-16 reading a Latin letter accepts high
  // bytes such as 77h or 99h but not 04h, which marks Cyrillic. A low byte at 511 has no high byte
  // in the sector and cannot match.
  const SectorCase cases[] = {
      {"866", {{100, Cp866FromUtf8("привет")}}, "ПрИвЕт", 100, 1},
      {"1251", {{100, Win1251("ПРИВЕТ")}}, "привет", 100, 2},
      {"utf16", {{100, Utf16("Привет")}}, "пРИВЕТ", 100, 3},
      {"latin bytes", {{7, "abc"}}, "ABC", 7, 1},
      {"latin utf16", {{7, Utf16("abc")}}, "abc", 7, 3},
      {"uni skips high bytes", {{20, Bytes({0x41, 0x77, 0x42, 0x99})}}, "ab", 20, 3},
      {"uni 04h after a letter", {{20, Bytes({0x41, 0x04, 0x42, 0x00})}}, "ab", -1, 0},
      {"first pattern wins", {{10, "A"}, {400, "B"}}, "B|A", 400, 1},
      {"reading 1 before 2", {{10, Win1251("мир")}, {400, Cp866FromUtf8("мир")}}, "мир", 400, 1},
      {"lowest offset", {{300, "xyz"}, {30, "XyZ"}}, "xyz", 30, 1},
      {"!97 never", {{5, "aAa"}}, "!97", -1, 0},
      {"!65 lower", {{5, "a"}}, "!65", 5, 1},
      {"!65 upper", {{5, "A"}}, "!65", 5, 1},
      {"ё not Ё", {{5, "\xF1"}}, "Ё", -1, 0},
      {"ё", {{5, "\xF1"}}, "ё", 5, 1},
      {"Ё not ё", {{5, "\xF0"}}, "ё", -1, 0},
      {"ё in 1251", {{5, "\xB8"}}, "ё", 5, 2},
      {"last offset", {{511, "q"}}, "q", 511, 1},
      {"no room at the end", {{510, "qr"}}, "qrs", -1, 0},
      {"511 is no low byte", {{500, Utf16("П")}, {511, "\x1F"}}, "п", 500, 3},
      {"511 alone", {{511, "\x1F"}}, "п", -1, 0},
  };
  ExpectFirstMatches(cases);
}

// UTF-8 is the fourth reading: after the other three, for texts only, each
// character one whole valid sequence inside the sector.
TEST(SearchSector, TheUtf8ReadingComesLastAndTakesTextsOnly) {
  // Reading still goes before pattern: with да|нет, нет in CP866 at 400 wins over да in UTF-8 at
  // 10. C1 81 would decode to 41h and E0 90 9F to 041Fh, but both are longer than needed and so
  // invalid. After a stray D0 the match starts at the next byte, 6. The list !$8F names the CP866
  // byte of П, yet does not find the letter in UTF-8, while the typed letter does.
  const SectorCase cases[] = {
      {"utf-8", {{100, "Привет"}}, "пРИВЕТ", 100, 4},
      {"utf-8 typed lower", {{100, "ПРИВЕТ ИЗ EXFAT"}}, "привет из exfat", 100, 4},
      {"latin case in utf-8", {{50, "Файл Report.TXT"}}, "файл REPORT.txt", 50, 4},
      {"plain latin is reading 1", {{7, "exFAT"}}, "EXFAT", 7, 1},
      {"3-byte characters", {{5, "╔═╗ №1"}}, "╔═╗ №1", 5, 4},
      {"reading 1 first", {{10, "мир"}, {400, Cp866FromUtf8("мир")}}, "мир", 400, 1},
      {"reading 2 first", {{10, "мир"}, {400, Win1251("мир")}}, "мир", 400, 2},
      {"reading 3 first", {{10, "мир"}, {300, Utf16("мир")}}, "мир", 300, 3},
      {"reading before pattern", {{10, "да"}, {400, Cp866FromUtf8("нет")}}, "да|нет", 400, 1},
      {"pattern before offset", {{10, "да"}, {300, "нет"}}, "нет|да", 300, 4},
      {"byte lists never", {{5, "п"}}, "!$8F", -1, 0},
      {"the text of that byte", {{5, "п"}}, "п", 5, 4},
      {"ends on the last byte", {{508, "пр"}}, "пр", 508, 4},
      {"cut by the sector end", {{509, "п\xD1"}}, "пр", -1, 0},  // the last byte of р is missing
      {"ё not Ё", {{5, "ё"}}, "Ё", -1, 0},
      {"ё", {{5, "ё"}}, "ё", 5, 4},
      {"overlong A", {{5, "\xC1\x81"}}, "a", -1, 0},
      {"overlong П", {{5, "\xE0\x90\x9F"}}, "п", -1, 0},
      {"a character 866 lacks between", {{5, "пéр"}}, "пр", -1, 0},
      {"a stray lead before", {{5, "\xD0п"}}, "п", 6, 4},
      {"a letter's second byte alone", {{5, "\xBF"}}, "п", -1, 0},
      {"the glyph of a control code is no text", {{5, "•☺"}}, "\x07\x01", -1, 0},
  };
  ExpectFirstMatches(cases);
}

TEST(SearchSector, AUtf8HitShowsInTheUtfReadingWithTheCursorOnItsFirstByte) {
  // No StartUp here: SearchSector works on the sector buffer as it is filled below.
  Harness h;
  h.program.sectorBuffer.fill('.');
  std::memcpy(h.program.sectorBuffer.data() + 0x1F0, "Жук", 6);
  PatternTable table;
  BuildPatternTable(UpCaseText(Cp866FromUtf8("жУК")), table);
  ASSERT_TRUE(SearchSector(h.program, CompileMatcher(table)));
  EXPECT_EQ(h.program.viewer.cursorOffset, 0x1F0);
  // The row of the hit would be 1F0h, but the window starts no later than C0h, from where the
  // remaining 320 bytes make 20 rows.
  EXPECT_EQ(h.program.viewer.topOffset, 0xC0);
  EXPECT_EQ(h.program.viewer.editMode, kCharEditing);
  EXPECT_EQ(h.program.viewer.encoding, kUtf);
}

TEST(SearchSector, CursorWindowModeAndEncodingOfAHit) {
  // The window starts at the 16-byte row of the hit, 35h giving 30h, and is held at C0h for hits
  // further down.
  for (auto [offset, top] : {std::pair{0x1F5, 0xC0}, {0x35, 0x30}, {0xC7, 0xC0}, {0, 0}}) {
    Harness h;
    h.program.sectorBuffer.fill('.');
    // Just the low byte of Ж, 16h, is copied; the next line adds the high byte 04h.
    std::memcpy(h.program.sectorBuffer.data() + offset, Utf16("Ж").data(), 1);
    h.program.sectorBuffer[offset + 1] = 0x04;
    PatternTable table;
    BuildPatternTable(UpCaseText(Cp866FromUtf8("ж")), table);
    ASSERT_TRUE(SearchSector(h.program, CompileMatcher(table)));
    EXPECT_EQ(h.program.viewer.cursorOffset, offset);
    EXPECT_EQ(h.program.viewer.topOffset, top);
    EXPECT_EQ(h.program.viewer.editMode, kCharEditing);
    EXPECT_EQ(h.program.viewer.encoding, kUni);
  }
}

// A hit shows in the encoding of the reading it was found in, whatever the
// sector screen showed before; the title row names it.
TEST(SearchSector, AHitShowsInTheEncodingOfItsReading) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    const char* name;
  };
  const Case cases[] = {
      {Cp866FromUtf8("мир"), kDos, "DOS"},
      {Win1251("мир"), kWin, "Win"},
      {Utf16("мир"), kUni, "Uni"},
      {"мир", kUtf, "UTF"},
  };
  for (const Case& c : cases) {
    // Starting from each encoding in turn also covers the one the hit already has, and shows that
    // the old value has no influence.
    for (std::uint8_t before : {kDos, kWin, kUni, kUtf}) {
      Harness h;
      h.StartUp();
      h.program.sectorBuffer.fill('.');
      std::memcpy(h.program.sectorBuffer.data() + 40, c.bytes.data(), c.bytes.size());
      h.program.viewer.encoding = before;
      PatternTable table;
      BuildPatternTable(UpCaseText(Cp866FromUtf8("мир")), table);
      ASSERT_TRUE(SearchSector(h.program, CompileMatcher(table))) << c.name;
      EXPECT_EQ(h.program.viewer.encoding, c.encoding) << c.name;
      DrawSectorScreen(h.program);
      std::string title = h.Row(1);
      // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased and
      // the check fails cleanly.
      title.erase(title.find_last_not_of(' ') + 1);
      EXPECT_TRUE(title.ends_with(c.name)) << title;
    }
  }
}

// The drive scan with a scripted console; sectors are 2Eh except where put.
struct ScanFixture {
  explicit ScanFixture(std::int64_t sectors, std::uint32_t perTrack = 63) : h(sectors, perTrack) {
    // Done before StartUp, which makes the first read of the disk, so that the buffer holds the
    // same filler as the disk.
    std::memset(h.disk.bytes.data(), 0x2E, h.disk.bytes.size());
    h.StartUp();
  }
  // Changes the disk but not a sector already in the buffer. Nothing checks the length: bytes past
  // offset 511 would run into the next sector.
  void Put(std::int64_t sector, int offset, std::string_view bytes) {
    std::memcpy(h.disk.Sector(sector) + offset, bytes.data(), bytes.size());
  }
  // The line must be queued first, because StartSearch takes it from the console at its prompt.
  void Search(std::string_view typed) {
    h.console.Line(typed);
    StartSearch(h.program, false);
  }
  // Repeats the last search without a prompt, so no line is queued.
  void Again() { StartSearch(h.program, true); }
  std::vector<int> ReadLengths() const {
    std::vector<int> lengths;
    // Starts at 1 to leave out the read made by StartUp.
    for (std::size_t i = 1; i < h.disk.reads.size(); ++i) lengths.push_back(h.disk.reads[i].blockCount);
    return lengths;
  }
  bool BufferHoldsCurrentSector() {
    return std::memcmp(h.program.sectorBuffer.data(), h.disk.Sector(h.program.viewer.currentSector),
                       kSectorSize) == 0;
  }
  int Bells() const { return h.console.screen.bells; }
  Harness h;
};

TEST(ScanDrive, BlockLengthsFollowTheTrackAndTheEnd) {
  struct Case {
    std::uint32_t perTrack;
    std::vector<int> lengths;
  };
  // The scan begins after sector 0, so 299 sectors are to be read. A block is one track, but at
  // most 64 sectors, and 64 also serves when the track length is 0. 4 x 63 + 47 and 4 x 64 + 43
  // both make 299.
  const Case cases[] = {{63, {63, 63, 63, 63, 47}}, {255, {64, 64, 64, 64, 43}}, {0, {64, 64, 64, 64, 43}},
                        {1, std::vector<int>(299, 1)}};
  for (const Case& c : cases) {
    ScanFixture f(300, c.perTrack);
    // Set so that the check below can show the scan clearing it.
    f.h.program.viewer.modified = true;
    f.Search("nowhere");
    EXPECT_EQ(f.ReadLengths(), c.lengths) << c.perTrack;
    std::int64_t expectedStart = 1;
    for (std::size_t i = 1; i < f.h.disk.reads.size(); ++i) {
      EXPECT_EQ(f.h.disk.reads[i].startLba, static_cast<std::uint64_t>(expectedStart));
      EXPECT_EQ(f.h.disk.reads[i].packetSize, 16);
      expectedStart += f.h.disk.reads[i].blockCount;
    }
    EXPECT_EQ(f.h.program.viewer.currentSector, 299);
    EXPECT_TRUE(f.BufferHoldsCurrentSector());
    EXPECT_EQ(f.h.program.viewer.cursorOffset, 0);
    EXPECT_FALSE(f.h.program.viewer.modified);
    EXPECT_EQ(f.Bells(), 1);
    EXPECT_EQ(f.h.program.history.index, 1);  // passed-over sectors are not recorded
    EXPECT_EQ(f.h.Row(24).find_first_not_of(' '), std::string::npos);
  }
}

TEST(ScanDrive, OnTheLastSectorNothingIsReadAndTheBellRings) {
  ScanFixture f(10);
  // The buffer is read before zz is put on the disk. With the viewer on the last sector there is
  // nothing after it to search, so the text there is not found, and the cursor still goes to 0.
  ReadSector(f.h.program, 9, true);
  f.h.program.viewer.cursorOffset = 77;
  f.Put(9, 0, "zz");
  std::size_t reads = f.h.disk.reads.size();
  f.Search("zz");
  EXPECT_EQ(f.h.disk.reads.size(), reads);
  EXPECT_EQ(f.h.program.viewer.currentSector, 9);
  EXPECT_EQ(f.h.program.viewer.cursorOffset, 0);
  EXPECT_EQ(f.Bells(), 1);
}

TEST(ScanDrive, AHitThenShiftF7GoesOnFromTheSectorAfterIt) {
  ScanFixture f(300);
  f.Put(0, 0, "needle");  // the current sector is never searched
  f.Put(5, 40, "NeEdLe");
  f.Put(5, 300, "needle");
  // The two pieces join up: six bytes from 1F3h and six from 1F9h make one UTF-16 text that ends
  // at 1FEh, inside the sector.
  f.Put(200, 0x1F5 - 2, Utf16("needle").substr(0, 6));
  f.Put(200, 0x1F5 - 2 + 6, Utf16("dle"));
  // Differs from the encoding of the first hit, so that the change to DOS can be seen.
  f.h.program.viewer.encoding = kWin;
  f.Search("needle");
  EXPECT_EQ(f.h.program.viewer.currentSector, 5);
  EXPECT_EQ(f.h.program.viewer.cursorOffset, 40);
  EXPECT_EQ(f.h.program.viewer.topOffset, 32);
  EXPECT_EQ(f.h.program.viewer.encoding, kDos);
  EXPECT_EQ(f.h.program.viewer.editMode, kCharEditing);
  EXPECT_EQ(f.h.program.searchText, "needle");
  EXPECT_TRUE(f.BufferHoldsCurrentSector());
  EXPECT_EQ(f.Bells(), 1);
  // Goes on at sector 6, so the second needle in sector 5, at 300, is passed over.
  f.Again();
  EXPECT_EQ(f.h.program.viewer.currentSector, 200);
  EXPECT_EQ(f.h.program.viewer.cursorOffset, 0x1F3);
  EXPECT_EQ(f.h.program.viewer.topOffset, 0xC0);
  EXPECT_EQ(f.h.program.viewer.encoding, kUni);
  EXPECT_TRUE(f.BufferHoldsCurrentSector());
  EXPECT_EQ(f.h.program.history.index, 1);
  EXPECT_EQ(f.Bells(), 2);
  EXPECT_TRUE(f.h.console.keys.empty());
}

TEST(ScanDrive, AUtf8TextAcrossTwoSectorsIsNoHit) {
  ScanFixture f(300);
  const std::string text = "Привет";
  f.Put(40, kSectorSize - 5, text.substr(0, 5));  // cut inside р
  f.Put(41, 0, text.substr(5));
  // The first block is sectors 1 to 63, so this text is divided between two reads as well as two
  // sectors.
  f.Put(63, kSectorSize - 4, text.substr(0, 4));  // cut between letters, at a block end
  f.Put(64, 0, text.substr(4));
  f.Put(250, 77, text);
  f.Search("привет");
  EXPECT_EQ(f.h.program.viewer.currentSector, 250);
  EXPECT_EQ(f.h.program.viewer.cursorOffset, 77);
  EXPECT_EQ(f.h.program.viewer.encoding, kUtf);
  EXPECT_TRUE(f.BufferHoldsCurrentSector());
}

TEST(ScanDrive, AReadErrorRingsTwiceAndLeavesAConsistentViewer) {
  ScanFixture f(300);
  f.Put(250, 0, "needle");
  f.h.disk.failRead.insert(130);  // in the third block, 127 to 189
  f.Search("needle");
  // Blocks 1 to 63 and 64 to 126 were read without a hit, so the viewer falls back to 126, the
  // last sector known to be good, and the buffer must match it.
  EXPECT_EQ(f.h.program.viewer.currentSector, 126);
  EXPECT_TRUE(f.BufferHoldsCurrentSector());
  EXPECT_EQ(f.Bells(), 2);
  // The failed read is in the list too, and none follows it.
  EXPECT_EQ(f.ReadLengths(), (std::vector<int>{63, 63, 63}));
}

TEST(ScanDrive, AKeyStopsTheScanAndIsConsumed) {
  ScanFixture f(300);
  f.Put(250, 0, "needle");
  // The key shows up after two polls, by which time two blocks have been searched; hence sector
  // 126. The progress row names the start of the second block: 40h is sector 64, and 64 x 512
  // bytes are about 0.03 MB.
  f.h.console.keyPressedAfterPolls = 2;
  f.h.console.Line("needle").Press('x');
  f.h.console.polls = 0;
  StartSearch(f.h.program, false);
  EXPECT_EQ(f.h.program.viewer.currentSector, 126);
  EXPECT_TRUE(f.BufferHoldsCurrentSector());
  EXPECT_TRUE(f.h.console.keys.empty());
  EXPECT_EQ(f.Bells(), 1);
  // The screen at the dropped key shows the progress of the second block.
  EXPECT_TRUE(RowStartsWith(f.h.console.seen.back(), 24, " 00000040 (      0.03Мб) "));
  EXPECT_EQ(f.h.Row(24).find_first_not_of(' '), std::string::npos);
}

TEST(ScanDrive, AKeyDuringTheLastOrTheFindingBlockStaysForTheMainLoop) {
  for (int hitSector : {-1, 250}) {
    ScanFixture f(300);
    if (hitSector > 0) f.Put(hitSector, 0, "needle");
    // Sector 250 lies in the fourth block, 190 to 252; without a hit all 299 sectors take five
    // blocks. As many polls as blocks means the scan ended by itself before it could notice the
    // key, which therefore stays queued.
    int blocks = hitSector > 0 ? 4 : 5;
    f.h.console.keyPressedAfterPolls = blocks;
    f.h.console.Line("needle").Press('x');
    StartSearch(f.h.program, false);
    EXPECT_EQ(f.h.program.viewer.currentSector, hitSector > 0 ? hitSector : 299);
    ASSERT_EQ(f.h.console.keys.size(), 1u);
    EXPECT_EQ(f.h.console.polls, blocks);
  }
}

TEST(StartSearch, PromptDefaultCancelAndNoPattern) {
  ScanFixture f(100);
  f.Put(50, 0, "abc");
  f.Put(60, 0, "xyz");
  // A lone * cancels the prompt: no bell, no read.
  f.Search("*");
  EXPECT_EQ(f.Bells(), 0);
  EXPECT_TRUE(RowStartsWith(f.h.console.seen.back(), 24, " Строка для поиска: *"));
  // With no earlier text there is no default, so an empty line does nothing, and neither does the
  // repeat. The one read counted below is that of StartUp.
  f.Search("");
  f.Again();
  EXPECT_EQ(f.h.disk.reads.size(), 1u);
  f.Search("abc");
  EXPECT_EQ(f.h.program.viewer.currentSector, 50);
  f.Search("");  // the default
  EXPECT_TRUE(RowStartsWith(f.h.console.seen.back(), 24, " Строка для поиска [abc]: "));
  // The scan went on from 51, past the hit at 50, and found no other abc before the end.
  EXPECT_EQ(f.h.program.viewer.currentSector, 99);
  // Back to the start, since the search runs forward from the current sector.
  ReadSector(f.h.program, 0, true);
  // These give an empty pattern table. The old search text must survive, or the + below would have
  // nothing to extend.
  for (const char* nothing : {"!", "|", "! ,"}) {
    f.Search(nothing);
    EXPECT_EQ(f.h.program.searchText, "abc") << nothing;
    EXPECT_EQ(f.h.program.viewer.currentSector, 0);
  }
  f.Search("+xyz");
  EXPECT_EQ(f.h.program.searchText, "abc|xyz");
  EXPECT_EQ(f.h.program.viewer.currentSector, 50);
  f.Again();
  EXPECT_EQ(f.h.program.viewer.currentSector, 60);
  ReadSector(f.h.program, 0, true);
  // Adds just a bar to the old text. The empty alternative after it makes no pattern, so abc at 50
  // is found as before.
  f.Search("+");
  EXPECT_EQ(f.h.program.searchText, "abc|xyz|");
  EXPECT_EQ(f.h.program.viewer.currentSector, 50);
}

TEST(StartSearch, ABadByteValueRingsAndSearchesZero) {
  ScanFixture f(100);
  f.Put(1, 0, std::string(1, '\0'));
  int before = f.Bells();
  f.Search("!zz");
  // One bell for the unreadable value and one for the hit.
  EXPECT_EQ(f.Bells() - before, 2);
  EXPECT_EQ(f.h.program.viewer.currentSector, 1);
  EXPECT_EQ(f.h.program.searchText, "!zz");
}

TEST(StartSearch, F7AndShiftF7FromTheMainLoop) {
  Harness h(200);
  h.StartUp();
  std::memcpy(h.disk.Sector(150) + 9, Cp866FromUtf8("Поиск").data(), 5);
  std::memcpy(h.disk.Sector(170) + 9, Cp866FromUtf8("Поиск").data(), 5);
  // Taken after the test's own writes, so that ChangedSectors reports what the program wrote.
  h.Remember();
  // F7 stops at 150; Shift-F7 needs no line and goes on to 170.
  h.console.Press(kF7).Line("поиск").Press(kShiftF7);
  h.Run();
  EXPECT_EQ(h.program.viewer.currentSector, 170);
  EXPECT_EQ(h.program.viewer.cursorOffset, 9);
  EXPECT_TRUE(h.ChangedSectors().empty());
}

}  // namespace
}  // namespace glim2::test
