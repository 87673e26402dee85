// Long names in the FAT directory view: every row of directories that mtools
// filled, compared with what mdir and fls say of the same entries; and the
// decoder on sets laid out by hand where the tools make none.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "fs/long_names.h"
#include "support/fs_images.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

// What columns 49 to 79 hold for a long name: 31 characters, a longer one
// cut to 30 and "~".
std::string Column(const std::string& utf8) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < utf8.size(); ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= 31) return utf8;
  return utf8.substr(0, starts[30]) + "~";
}

TEST(LongNames, EveryRowAgreesWithMdirAndFls) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "mdel", "mdir", "fls", "istat", "truncate");
  const std::vector<std::string> names = {
      "DSC_0001 Отпуск.jpg", "Отчёт за 2024 год — итоговый, с приложениями.docx", "thirteen.txt",
      "exactly 13 ch", "twenty-six characters.txt", "small.TXT", "price €5.txt", "README",
      "a name of two hundred characters at the end " + std::string(150, 'x') + ".bin",
      "удалённый файл с длинным именем.txt", "ещё один удалённый.dat"};
  struct Case {
    int fatBits;
    std::int64_t sectors;
    int sectorsPerCluster;
  };
  for (auto [fatBits, sectors, sectorsPerCluster] : {Case{12, 4096, 2}, Case{16, 40960, 2}, Case{32, 140000, 1}}) {
    SCOPED_TRACE("FAT" + std::to_string(fatBits));
    TempDir dir;
    std::string image = MakeFatImage(dir, "fat.img", fatBits, sectors, sectorsPerCluster);
    dir.WriteFile("data", PatternBytes(700, 1));
    for (const std::string& name : names) dir.Must("LC_ALL=C.UTF-8 mcopy -i fat.img data '::" + name + "'");
    dir.Must("LC_ALL=C.UTF-8 mdel -i fat.img '::удалённый файл с длинным именем.txt' '::ещё один удалённый.dat'");
    // mdir: the short name as "NAME     EXT", then the long name where there is one.
    std::map<std::string, std::string> longOf;
    std::istringstream mdir(dir.Must("LC_ALL=C.UTF-8 mdir -i fat.img ::"));
    for (std::string line; std::getline(mdir, line);) {
      std::smatch m;
      // It shows a short name in the case the entry's flags ask for; the view, as it stands.
      if (std::regex_match(line, m, std::regex(R"((.{8}) (.{3})\s+\d+ \d{4}-\d\d-\d\d\s+\d+:\d\d(?:  (.*)| ?))"))) {
        std::string shortName = m[1].str() + "." + m[2].str();
        std::transform(shortName.begin(), shortName.end(), shortName.begin(), ::toupper);
        shortName.erase(shortName.find_last_not_of(' ') + 1);
        longOf[shortName] = m[3];
        // Without a long name, a short one mdir shows in lower case stands in the column as mdir shows it.
        auto trimmed = [](std::string text) { return text.erase(text.find_last_not_of(' ') + 1); };
        const std::string name = trimmed(m[1].str()), extension = trimmed(m[2].str());
        if (m[3].str().empty() && std::any_of(line.begin(), line.begin() + 12, ::islower))
          longOf[shortName] = extension.empty() ? name : name + "." + extension;
      }
    }
    std::set<std::string> deletedByFls;
    std::istringstream fls(dir.Must("LC_ALL=C.UTF-8 fls -d fat.img"));
    for (std::string line; std::getline(fls, line);) {
      std::smatch m;
      if (std::regex_match(line, m, std::regex(R"(r/r \* \d+:\s+(.*))"))) deletedByFls.insert(m[1]);
    }
    ASSERT_EQ(longOf.size(), names.size() - 2);

    Harness h{16};
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2'});
    // The root directory's sectors as istat lists them (FAT32's is a chain).
    std::string report = dir.Must("istat fat.img 2");
    std::istringstream listed(report.substr(report.find("Sectors:") + 8));
    std::vector<std::int64_t> rootSectors;
    for (std::int64_t s; listed >> s;) rootSectors.push_back(s);
    std::size_t rowsSeen = 0;
    std::set<std::string> deletedShown;
    bool ended = false;
    for (std::int64_t s : rootSectors) {
      if (ended) break;
      h.console.Press(kF5).Line(std::to_string(s));
      h.Run();
      RunKeys(h, {kF9, '4'});
      const ScreenModel& screen = LastScreen(h);
      for (int row = 4; row <= 19 && !Columns(screen, row, 3, 16).empty(); ++row) {
        std::string shortName = Columns(screen, row, 4, 15);
        std::string shown = Columns(screen, row, 49, 79);
        // The entry that ends the directory.
        if (shortName == ".") {
          ended = true;
          break;
        }
        EXPECT_EQ(Columns(screen, row, 48, 48), "");
        if (shortName[0] == '*') {
          if (!shown.empty()) deletedShown.insert(shown);
          continue;
        }
        SCOPED_TRACE(shortName);
        ASSERT_TRUE(longOf.count(shortName)) << "no such entry in mdir";
        std::string expected = longOf[shortName];
        // What code page 866 lacks shows as "?".
        for (std::string lacking : {"€", "—"})
          if (std::size_t at = expected.find(lacking); at != std::string::npos) expected.replace(at, lacking.size(), "?");
        EXPECT_EQ(shown, Column(expected));
        ++rowsSeen;
      }
    }
    EXPECT_EQ(rowsSeen, longOf.size());
    std::set<std::string> deletedExpected;
    for (const std::string& name : deletedByFls) deletedExpected.insert(Column(name));
    EXPECT_EQ(deletedShown, deletedExpected);
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

// A long-name set for `name` before the short entry `shortName` (11 bytes),
// laid out as the published layout has it: the last part first.
std::vector<std::uint8_t> SetBytes(const std::u16string& name, const std::string& shortName, std::uint8_t sum) {
  const std::size_t parts = (name.size() + 12) / 13;
  std::vector<std::uint8_t> bytes;
  static constexpr int kAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (std::size_t p = parts; p-- > 0;) {
    std::vector<std::uint8_t> e(32, 0);
    e[0] = static_cast<std::uint8_t>((p + 1) | (p + 1 == parts ? 0x40 : 0));
    e[11] = 0x0F;
    e[13] = sum;
    for (int i = 0; i < 13; ++i) {
      std::size_t k = p * 13 + static_cast<std::size_t>(i);
      std::uint16_t u = k < name.size() ? name[k] : k == name.size() ? 0 : 0xFFFF;
      e[static_cast<std::size_t>(kAt[i])] = static_cast<std::uint8_t>(u);
      e[static_cast<std::size_t>(kAt[i]) + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    bytes.insert(bytes.end(), e.begin(), e.end());
  }
  std::vector<std::uint8_t> entry(32, 0);
  std::copy(shortName.begin(), shortName.end(), entry.begin());
  entry[11] = 0x20;
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

TEST(LongNames, SetsLaidOutByHand) {
  const std::u16string name = u"Отпуск на море, лето 2024.jpg";  // 29 characters: 3 parts
  const std::string shortName = "__~1    JPG";
  const std::uint8_t sum = ShortNameChecksum(std::vector<std::uint8_t>(shortName.begin(), shortName.end()));
  const LongName expected(name.begin(), name.end());
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;  // of the set's bytes, the short entry last
    std::size_t inBefore;  // of those bytes, how many stand in the sector before
    bool shown;
  };
  const Case cases[] = {
      {"whole", [](auto&) {}, 0, true},
      {"begun in the sector before", [](auto&) {}, 64, true},
      {"a checksum that does not match", [](auto& b) { b[13 + 32] ^= 1; }, 0, false},
      {"a part missing", [](auto& b) { b.erase(b.begin() + 32, b.begin() + 64); }, 0, false},
      {"no part marked last (an orphan)", [](auto& b) { b.erase(b.begin(), b.begin() + 32); }, 0, false},
      {"deleted", [](auto& b) { for (std::size_t at = 0; at < b.size(); at += 32) b[at] = 0xE5; }, 0, true},
      {"deleted, begun in the sector before",
       [](auto& b) { for (std::size_t at = 0; at < b.size(); at += 32) b[at] = 0xE5; }, 32, true},
      // The first byte the checksum asks for would be a lower-case letter.
      {"deleted, no short name could have had that checksum",
       [](auto& b) {
         for (std::size_t at = 0; at < b.size(); at += 32) b[at] = 0xE5;
         std::vector<std::uint8_t> with(b.end() - 32, b.end() - 21);
         with[0] = 'a';
         for (std::size_t at = 0; at + 32 < b.size(); at += 32) b[at + 13] = ShortNameChecksum(with);
       },
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = SetBytes(name, shortName, sum);
    c.change(bytes);
    std::vector<std::uint8_t> before(512, 0), sector(512, 0);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.inBefore), before.end() - static_cast<std::ptrdiff_t>(c.inBefore));
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(c.inBefore), bytes.end(), sector.begin());
    std::vector<std::optional<LongName>> names = LongNamesOf(before, sector);
    // The short entry is the sector's first entry that is no long-name part.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0].has_value(), c.shown);
    if (c.shown && names[0]) {
      EXPECT_TRUE(*names[0] == expected);
    }
  }
}

}  // namespace
}  // namespace glim2::test
