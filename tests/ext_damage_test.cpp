// The ext views on a volume made by mke2fs -d and then damaged in the bytes
// the format documents: each row names the damage, the keys that reach it
// and what the screen must then say.
#include <gtest/gtest.h>

#include <regex>

#include "support/ext_images.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

std::uint64_t Number(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::stoull(m[1].str(), nullptr, 0) : 0;
}

bool ScreenSays(const ScreenModel& s, std::string_view text) {
  for (int row = 1; row <= kScreenRows; ++row)
    if (ShownRow(s, row).find(text) != std::string::npos) return true;
  return false;
}

TEST(ExtDamage, EachDamageIsSaidOnTheScreen) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dd");
  TempDir dir;
  dir.Must("mkdir tree && echo hello > tree/a.txt && mke2fs -q -F -t ext2 -b 1024 -d tree good.img 2M");
  const std::string imap = Debugfs(dir, dir.File("good.img"), "imap <2>");
  const std::uint64_t rootInode = Number(imap, "located at block (\\d+)") * 1024 + Number(imap, "offset (0x[0-9a-f]+)");
  const std::uint64_t rootBlock = Number(Debugfs(dir, dir.File("good.img"), "blocks /"), "(\\d+)");
  struct Case {
    const char* damage;
    std::uint64_t offset;
    std::string bytes;  // printf's escapes
    std::initializer_list<KeyCode> keys;
    const char* says;
  } cases[] = {
      {"block size field 7", 1024 + 0x18, "\\007", {kF9, '8'}, "Размер блока вне пределов (поле 7, допустимо 0-6)"},
      {"no blocks per group", 1024 + 0x20, "\\000\\000\\000\\000", {kF9, '8'}, "Блоков в группе: 0"},
      {"root directory's first record of length 0", rootBlock * 1024 + 4, "\\000\\000", {kF9, '8', kEnter, kEnter},
       "Длина записи 0 неверна (смещение 0)"},
      {"a name past its record", rootBlock * 1024 + 6, "\\011", {kF9, '8', kEnter, kEnter}, "Длина имени больше записи (смещение 0)"},
      {"root directory's block past the volume", rootInode + 0x28, "\\377\\377\\377\\000", {kF9, '8', kEnter, kEnter},
       "Блок 16777215 за пределами тома"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    dir.Must("cp good.img bad.img && printf '" + c.bytes + "' | dd of=bad.img bs=1 seek=" + std::to_string(c.offset) +
             " conv=notrunc status=none");
    Harness h;
    LoadImage(h, dir.File("bad.img"));
    h.StartUp();
    h.console.Press(kF5).Line("2");
    RunKeys(h, c.keys);
    EXPECT_TRUE(ScreenSays(LastScreen(h), c.says));
    EXPECT_TRUE(h.ChangedSectors().empty());
  }
}

}  // namespace
}  // namespace glim2::test
