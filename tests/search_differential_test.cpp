// The fast sector test against the search written plainly: the image of each
// of the first three readings built in full, the UTF-8 reading as the encoded
// forms of the text in every case compared byte for byte, every pattern tried
// at every offset, first match wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "screen/cp866.h"
#include "screen/encodings.h"
#include "screen/number_format.h"
#include "tools/search_patterns.h"
#include "tools/search_sector.h"

namespace glim2::test {
namespace {

void PlainImage(const std::uint8_t* sector, int reading, std::uint8_t* image) {
  for (int j = 0; j < 512; ++j) {
    std::uint8_t b = sector[j];
    std::uint8_t c = b;
    if (reading == 2) c = WinCharToDos(b);
    if (reading == 3) c = (j + 1 < 512 && sector[j + 1] == 0x04) ? UniCharToDos(b, 0) : b;
    image[j] = UpCaseChar(c);
  }
}

bool PlainMatchAt(const std::string& pattern, int j, int reading, const std::uint8_t* image) {
  int position = j;
  for (char c : pattern) {
    if (position >= 512) return false;
    if (image[position] != static_cast<std::uint8_t>(c)) return false;
    position += reading == 3 ? 2 : 1;
  }
  return true;
}

// The UTF-8 form of a code page 866 character: ASCII as itself, the rest as
// the encoding of its glyph.
std::string Utf8Form(int code) {
  return code < 0x80 ? std::string(1, static_cast<char>(code)) : std::string(Cp866Glyph(static_cast<std::uint8_t>(code)));
}

bool FormAt(const std::uint8_t* sector, int position, const std::string& form) {
  return position + static_cast<int>(form.size()) <= 512 &&
         std::equal(form.begin(), form.end(), sector + position,
                    [](char f, std::uint8_t b) { return static_cast<std::uint8_t>(f) == b; });
}

// Whether the bytes from the position are the UTF-8 form of the rest of the
// text, each character in any case whose upper case is the pattern's.
bool PlainUtf8MatchAt(const std::string& pattern, std::size_t k, int position, const std::uint8_t* sector) {
  if (k == pattern.size()) return true;
  for (int code = 0; code < 256; ++code) {
    if (UpCaseChar(static_cast<std::uint8_t>(code)) != static_cast<std::uint8_t>(pattern[k])) continue;
    std::string form = Utf8Form(code);
    if (FormAt(sector, position, form) &&
        PlainUtf8MatchAt(pattern, k + 1, position + static_cast<int>(form.size()), sector))
      return true;
  }
  return false;
}

std::optional<SectorHit> PlainSearchSector(const PatternTable& table, const std::uint8_t* sector) {
  std::uint8_t image[512];
  for (int reading = 1; reading <= 3; ++reading) {
    PlainImage(sector, reading, image);
    for (int i = 0; i < table.count; ++i) {
      const std::string& pattern = table.slots[i];
      for (int j = 0; j <= 512 - static_cast<int>(pattern.size()); ++j)
        if (PlainMatchAt(pattern, j, reading, image)) return SectorHit{j, static_cast<std::uint8_t>(reading)};
    }
  }
  for (int i = 0; i < table.count; ++i) {
    if (!table.text[i]) continue;  // byte lists are not read as UTF-8
    for (int j = 0; j < 512; ++j)
      if (PlainUtf8MatchAt(table.slots[i], 0, j, sector)) return SectorHit{j, 4};
  }
  return std::nullopt;
}

struct Generator {
  std::mt19937 random{20240521};
  int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  // Letters of every reading, UTF-16 pairs, stray 04h bytes, noise, and in
  // every other sector UTF-8 of the code page's characters, some of them cut.
  void Sector(std::uint8_t* sector) {
    const bool utf8 = Below(2);
    for (int j = 0; j < 512; ++j) {
      if (utf8 && Below(8) != 0) {
        int code = Below(4) ? 0x80 + Below(0x30) + (Below(2) ? 0 : 0x30) : Below(256);
        std::string form = Utf8Form(code);
        if (Below(8) == 0) form.resize(Below(static_cast<int>(form.size())) + 1);
        for (std::size_t k = 0; k < form.size() && j < 512; ++k) sector[j++] = static_cast<std::uint8_t>(form[k]);
        --j;
        continue;
      }
      int kind = Below(100);
      std::uint8_t b;
      if (kind < 25) b = static_cast<std::uint8_t>((Below(2) ? 'a' : 'A') + Below(26));
      else if (kind < 45) b = static_cast<std::uint8_t>(0x80 + Below(0x70));  // 866 letters and more
      else if (kind < 60) b = static_cast<std::uint8_t>(0xC0 + Below(0x40));  // 1251 letters
      else if (kind < 75 && j < 511) {
        sector[j++] = static_cast<std::uint8_t>(Below(0x60));
        b = 0x04;
      } else if (kind < 82) b = 0x04;
      else if (kind < 86) b = static_cast<std::uint8_t>(Below(2) ? 0xF0 : 0xF1);
      else b = static_cast<std::uint8_t>(random());
      sector[j] = b;
    }
  }

  // Characters read as UTF-8 from some offset of the sector, as far as they go.
  std::string Utf8Text(const std::uint8_t* sector, int length) {
    std::string text;
    for (int position = Below(512); static_cast<int>(text.size()) < length && position < 512;) {
      int code = 0;
      while (code < 256 && !FormAt(sector, position, Utf8Form(code))) ++code;
      if (code == 256) break;
      text += static_cast<char>(code);
      position += static_cast<int>(Utf8Form(code).size());
    }
    return text;
  }

  // A text taken from the sector in some reading, or random letters; typed in
  // mixed case, never holding "|" or starting with "!".
  std::string Text(const std::uint8_t* sector) {
    int length = 1 + Below(5);
    int source = Below(12);  // 0-3 UTF-8, 4-7 another reading, 8-11 random
    std::string text = source < 4 ? Utf8Text(sector, length) : "";
    if (text.empty() && source < 8) {
      std::uint8_t image[512];
      int reading = 1 + Below(3);
      PlainImage(sector, reading, image);
      int step = reading == 3 ? 2 : 1;
      int j = Below(512 - step * (length - 1));
      for (int k = 0; k < length; ++k) text += static_cast<char>(image[j + step * k]);
    } else if (text.empty()) {
      for (int k = 0; k < length; ++k) text += static_cast<char>(Below(2) ? 'A' + Below(26) : 0x80 + Below(0x20));
    }
    for (char& c : text) {
      auto u = static_cast<std::uint8_t>(c);
      if (u == '|') c = 'X';
      if (Below(2) && u >= 'A' && u <= 'Z') c = static_cast<char>(u + 0x20);
      if (Below(2) && u >= 0x80 && u <= 0x8F) c = static_cast<char>(u + 0x20);
      if (Below(2) && u >= 0x90 && u <= 0x9F) c = static_cast<char>(u + 0x50);
    }
    if (text[0] == '!') text[0] = '?';
    return text;
  }

  // Raw bytes of the sector or random ones, decimal or hex, with "$" or without.
  std::string ByteList(const std::uint8_t* sector) {
    int length = 1 + Below(4);
    int j = Below(512 - length);
    std::string list = "!";
    for (int k = 0; k < length; ++k) {
      std::uint8_t b = Below(3) ? sector[j + k] : static_cast<std::uint8_t>(random());
      int form = Below(3);
      list += form == 0 ? DecimalText(b) : form == 1 ? "$" + HexByte(b) : HexByte(b);
      list += Below(2) ? " " : ",";
    }
    return list;
  }

  std::string SearchString(const std::uint8_t* sector) {
    std::string typed;
    int alternatives = 1 + Below(Below(4) ? 3 : 17);
    for (int a = 0; a < alternatives; ++a) {
      if (a) typed += '|';
      typed += Below(4) ? Text(sector) : ByteList(sector);
    }
    return typed;
  }
};

TEST(SearchDifferential, FastSectorTestAgreesWithThePlainOne) {
  Generator generate;
  std::uint8_t sector[512];
  int hits = 0, utf8Hits = 0, cases = 0;
  for (int round = 0; round < 6000; ++round) {
    generate.Sector(sector);
    for (int set = 0; set < 2; ++set) {
      std::string typed = generate.SearchString(sector);
      PatternTable table;
      BuildPatternTable(UpCaseText(typed), table);
      SectorMatcher matcher = CompileMatcher(table);
      std::optional<SectorHit> plain = PlainSearchSector(table, sector);
      for (bool scalar : {false, true}) {
        std::optional<SectorHit> fast = FindFirstMatch(matcher, sector, scalar);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << typed << " round " << round;
        if (plain) {
          ASSERT_EQ(fast->offset, plain->offset) << typed << " round " << round;
          ASSERT_EQ(fast->reading, plain->reading) << typed << " round " << round;
        }
      }
      hits += plain.has_value();
      utf8Hits += plain && plain->reading == 4;
      ++cases;
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(hits, cases / 4);
  EXPECT_LT(hits, cases - cases / 10);
  std::printf("%d cases, %d hits, %d of them in the UTF-8 reading\n", cases, hits, utf8Hits);
  EXPECT_GT(utf8Hits, cases / 50);
}

// The filter over a whole block never rules out a sector that the plain
// search finds something in.
TEST(SearchDifferential, TheBlockFilterKeepsEverySectorWithAMatch) {
  Generator generate;
  constexpr int kSectors = 64;
  std::vector<std::uint8_t> block(kSectors * 512 + kFilterTail);
  int kept = 0, found = 0;
  for (int round = 0; round < 60; ++round) {
    for (int i = 0; i < kSectors; ++i) generate.Sector(block.data() + i * 512);
    std::string typed = generate.SearchString(block.data() + generate.Below(kSectors) * 512);
    PatternTable table;
    BuildPatternTable(UpCaseText(typed), table);
    SectorMatcher matcher = CompileMatcher(table);
    for (bool scalar : {false, true}) {
      std::uint64_t marked = SectorsWithCandidates(matcher.filter, block.data(), kSectors, scalar);
      for (int i = 0; i < kSectors; ++i) {
        if (!PlainSearchSector(table, block.data() + i * 512)) continue;
        ASSERT_TRUE(marked >> i & 1) << typed << " round " << round << " sector " << i;
        found += !scalar;
      }
      kept += !scalar ? __builtin_popcountll(marked) : 0;
    }
  }
  EXPECT_GT(found, 0);
  std::printf("%d sectors with a match, %d let through\n", found, kept);
}

}  // namespace
}  // namespace glim2::test
