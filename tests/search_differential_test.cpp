// The fast sector test against the search written plainly: the image of each
// reading built in full, every pattern tried at every offset, first match wins.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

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
  return std::nullopt;
}

struct Generator {
  std::mt19937 random{20240521};
  int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

  // Letters of every reading, UTF-16 pairs, stray 04h bytes and noise.
  void Sector(std::uint8_t* sector) {
    for (int j = 0; j < 512; ++j) {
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

  // A text taken from the sector's image in some reading, or random letters;
  // typed in mixed case, never holding "|" or starting with "!".
  std::string Text(const std::uint8_t* sector) {
    int length = 1 + Below(5);
    std::string text;
    if (Below(3) != 0) {
      std::uint8_t image[512];
      int reading = 1 + Below(3);
      PlainImage(sector, reading, image);
      int step = reading == 3 ? 2 : 1;
      int j = Below(512 - step * (length - 1));
      for (int k = 0; k < length; ++k) text += static_cast<char>(image[j + step * k]);
    } else {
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
  int hits = 0, cases = 0;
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
      ++cases;
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(hits, cases / 4);
  EXPECT_LT(hits, cases - cases / 10);
}

}  // namespace
}  // namespace glim2::test
