// The ext views on a volume made by mke2fs -d and then damaged in the bytes
// the format documents: each row names the damage, the keys that reach it
// and what the screen must then say.
#include <gtest/gtest.h>

#include <filesystem>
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

// An ext2 volume of 1 KiB blocks holding a.txt, made as `name`; the byte where the root's inode begins.
std::uint64_t MakeSmallVolume(const TempDir& dir, const std::string& name) {
  dir.Must("mkdir tree && echo hello > tree/a.txt && mke2fs -q -F -t ext2 -b 1024 -d tree " + name + " 2M");
  const std::string imap = Debugfs(dir, dir.File(name), "imap <2>");
  return Number(imap, "located at block (\\d+)") * 1024 + Number(imap, "offset (0x[0-9a-f]+)");
}

TEST(ExtDamage, EachDamageIsSaidOnTheScreen) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dd");
  TempDir dir;
  const std::uint64_t rootInode = MakeSmallVolume(dir, "good.img");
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

// F2 on the inode of a root directory whose one block lies past the volume:
// the zeros in its place are not the file, so the name is never given to them.
TEST(ExtDamage, ASaveThroughADamagedMapKeepsThePart) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dd");
  TempDir dir;
  const std::uint64_t rootInode = MakeSmallVolume(dir, "bad.img");
  dir.Must("printf '\\377\\377\\377\\000' | dd of=bad.img bs=1 seek=" + std::to_string(rootInode + 0x28) +
           " conv=notrunc status=none");
  struct BackHome {
    std::filesystem::path cwd = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(cwd); }
  } home;
  std::filesystem::current_path(dir.path);
  Harness h;
  LoadImage(h, dir.File("bad.img"));
  h.StartUp();
  h.console.Press(kF5).Line("2");
  h.console.Press(kF9).Press('8').Press(kEnter).Press(kF2).Line("root");
  h.Run();
  EXPECT_TRUE(ScreenSays(LastScreen(h), "Сохранено 1024 байта из 1024 в root.part: карта блоков файла повреждена"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("root.part")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("root")));
  EXPECT_TRUE(h.ChangedSectors().empty());
}

// A 64-bit superblock counting 2^64-1 blocks: the count shown whole, and the
// reason it cannot be a volume, which is the groups it would need.
TEST(ExtDamage, ACountOf2To64BlocksIsShownWholeAndRejectedForItsGroups) {
  GLIM2_NEED_TOOLS("mke2fs", "dd");
  TempDir dir;
  dir.Must("mke2fs -q -F -t ext4 -O 64bit big.img 4M");
  // s_blocks_count_lo at 04h and s_blocks_count_hi at 150h of the superblock.
  for (int offset : {1024 + 0x04, 1024 + 0x150})
    dir.Must("printf '\\377\\377\\377\\377' | dd of=big.img bs=1 seek=" + std::to_string(offset) +
             " conv=notrunc status=none");
  Harness h;
  LoadImage(h, dir.File("big.img"));
  h.StartUp();
  h.console.Press(kF5).Line("2");
  RunKeys(h, {kF9, '8'});
  EXPECT_TRUE(ScreenSays(LastScreen(h), "Блоков всего: 18446744073709551615"));
  EXPECT_TRUE(ScreenSays(LastScreen(h), "Групп больше 4294967295: столько блоков не умещается в группы"));
  EXPECT_FALSE(ScreenSays(LastScreen(h), "Число блоков не больше первого блока данных"));
}

}  // namespace
}  // namespace glim2::test
