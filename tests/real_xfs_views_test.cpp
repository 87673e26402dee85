// The XFS views on volumes made by mkfs.xfs (v5 and v4): every number the
// superblock view and the inode view show against xfs_db -r's print, the
// root folder's entries against its ls, and the files F2 saves against the
// copies the volume was filled from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "support/image_program.h"
#include "support/russian_bytes.h"
#include "support/view_screen.h"
#include "support/xfs_images.h"

namespace glim2::test {
namespace {

struct ViewCase {
  const char* name;
  const char* options;
};

const ViewCase kCases[] = {
    {"v5_4k_inode512", "-b size=4096 -i size=512"},
    {"v4_1k_inode256", "-m crc=0 -b size=1024 -i size=256"},
};

// The value after `label` up to the blanks that end it (the two-column lines).
std::string Value(const ScreenModel& s, std::string_view label) {
  std::string text = LabelValue(s, label);
  return text.substr(0, text.find("  "));
}

std::string Decimal(const std::string& dbText) { return std::to_string(std::stoull(dbText, nullptr, 0)); }

std::string UpperHex8(const std::string& dbText) {
  char text[9];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(std::stoull(dbText, nullptr, 0)));
  return text;
}

std::string LastPromptRow(const ImageProgram& p, std::string_view text) {
  for (auto s = p.console.seen.rbegin(); s != p.console.seen.rend(); ++s) {
    std::string row = ShownRow(*s, kScreenRows - 1);
    row.erase(0, row.find_first_not_of(' '));
    if (row.starts_with(text)) return row;
  }
  return "";
}

bool Shows(const ScreenModel& s, const std::string& text) {
  for (int row = 1; row <= kScreenRows; ++row)
    if (ShownRow(s, row).find(text) != std::string::npos) return true;
  return false;
}

class RealXfsViews : public ::testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override {
    GLIM2_NEED_TOOLS("mkfs.xfs", "xfs_db", "xfs_io", "fallocate", "python3", "truncate");
    std::string why;
    image_ = MakeXfsImage(dir_, "xfs.img", GetParam().options, why);
    if (image_.empty()) GTEST_SKIP() << why;
  }
  bool Mounted() const { return dir_.Run("test -e mounted").status == 0; }

  TempDir dir_;
  std::string image_;
};

TEST_P(RealXfsViews, TheSuperblockShowsWhatXfsDbPrints) {
  const auto sb = XfsDbPrint(dir_, image_, "sb 0");
  ImageProgram p(image_);
  p.Keys({kF9, 's'});
  const ScreenModel& s = p.Screen();
  const std::pair<const char*, const char*> numbers[] = {
      {"Размер блока: ", "blocksize"},    {"Блоков данных: ", "dblocks"},   {"Групп (AG): ", "agcount"},
      {"Блоков в группе: ", "agblocks"},  {"Размер сектора: ", "sectsize"}, {"Размер inode: ", "inodesize"},
      {"Inode в блоке: ", "inopblock"},   {"Корневой inode: ", "rootino"},  {"Начало журнала: ", "logstart"},
      {"Блоков журнала: ", "logblocks"},  {"Inode всего: ", "icount"},      {"Свободных inode: ", "ifree"},
      {"Свободных блоков: ", "fdblocks"},
  };
  for (const auto& [label, field] : numbers) EXPECT_EQ(Value(s, label), Decimal(sb.at(field))) << label;
  EXPECT_EQ(Value(s, "UUID: "), sb.at("uuid"));
  if (GetParam().options == std::string(kCases[0].options)) {
    EXPECT_EQ(Value(s, "Версия: "), "5");
    EXPECT_EQ(Value(s, "Контрольная сумма: "), UpperHex8(sb.at("crc")) + " верна");
    EXPECT_NE(LabelValue(s, "Возможности: ").find("V5"), std::string::npos);
  } else {
    EXPECT_EQ(Value(s, "Версия: "), "4");
    EXPECT_EQ(Value(s, "Контрольная сумма: "), "нет (v4)");
  }
  // Enter: the root inode, whose entries are those xfs_db lists.
  p.Keys({kF9, 's', kEnter});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), Decimal(sb.at("rootino")));
  EXPECT_TRUE(Shows(p.Screen(), "small.txt")) << ShownRow(p.Screen(), 18);
}

TEST_P(RealXfsViews, TheInodeViewShowsTheCoreAsXfsDbPrintsItAndF2SavesTheFiles) {
  // The saves land in the working folder: the test's own.
  struct BackHome {
    std::filesystem::path cwd = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(cwd); }
  } home;
  std::filesystem::current_path(dir_.path);
  ImageProgram p(image_);
  std::vector<std::string> files = {"small.txt", "frag.bin", "sparse.bin"};
  if (Mounted()) files.push_back("prealloc.bin");
  for (const std::string& name : files) {
    const std::string inode = std::to_string(XfsInodeOf(dir_, name));
    const auto core = XfsDbPrint(dir_, image_, "inode " + inode);
    p.console.Press(kF5).Line("0");
    p.console.Press(kF9).Press('s').Press(kShiftF5).Line(inode);
    // F2 offers "inode-N" (reached by number) and saves the file whole; the view stays.
    p.Keys({kF2, kEnter});
    const ScreenModel& s = p.Screen();
    EXPECT_EQ(Value(s, "Inode: "), inode) << name;
    EXPECT_EQ(Value(s, "Размер: "), Decimal(core.at("core.size"))) << name;
    EXPECT_EQ(Value(s, "Блоков: "), Decimal(core.at("core.nblocks"))) << name;
    EXPECT_EQ(Value(s, "UID: "), Decimal(core.at("core.uid"))) << name;
    const std::map<std::string, std::string> formats = {{"1", "local"}, {"2", "extents"}, {"3", "btree"}};
    EXPECT_EQ(Value(s, "Данные: "), formats.at(core.at("core.format"))) << name;
    EXPECT_NE(LabelValue(s, "Права: ").find("(" + core.at("core.mode").substr(1) + ")"), std::string::npos)
        << LabelValue(s, "Права: ") << " " << core.at("core.mode");
    if (core.count("core.crc")) {
      EXPECT_EQ(Value(s, "Контрольная сумма: "), UpperHex8(core.at("core.crc")) + " верна") << name;
    }
    const std::vector<std::uint8_t> expected = ReadFileBytes(dir_.File("ref/" + name));
    EXPECT_EQ(LastPromptRow(p, "Сохранено"), "Сохранено " + RussianBytes(expected.size()) + " в inode-" + inode)
        << name;
    EXPECT_EQ(ReadFileBytes(dir_.File("inode-" + inode)), expected) << name;
  }
}

// "inode name" lines of a listing the image support made.
std::map<std::string, std::string> Listing(const TempDir& dir, const std::string& folder) {
  std::map<std::string, std::string> inodes;
  std::ifstream lines(dir.File("ls-" + folder + ".txt"));
  for (std::string inode, name; lines >> inode >> name;) inodes[name] = inode;
  return inodes;
}

// The rows of the list that read "inode  name", as inode by name.
std::map<std::string, std::string> ShownEntries(const ScreenModel& s) {
  std::map<std::string, std::string> shown;
  const std::regex entry("^[ >] +(\\d+)  (\\S+)$");
  std::smatch m;
  for (int row = 3; row <= kScreenRows - 2; ++row) {
    const std::string text = ShownRow(s, row).substr(0, ShownRow(s, row).find_last_not_of(' ') + 1);
    if (std::regex_match(text, m, entry)) shown[m[2]] = m[1];
  }
  return shown;
}

TEST_P(RealXfsViews, TheAgHeadersAndTheFoldersAsXfsDbGivesThem) {
  for (std::uint32_t ag : {0u, 1u}) {
    const auto agf = XfsDbPrint(dir_, image_, "agf " + std::to_string(ag));
    const auto agi = XfsDbPrint(dir_, image_, "agi " + std::to_string(ag));
    ImageProgram p(image_);
    p.console.Press(kF9).Press('s').Press(kCtrlEnter);
    if (ag == 1) p.console.Press(kCtrlPgDn);
    p.Keys({});
    const ScreenModel& s = p.Screen();
    EXPECT_EQ(Value(s, "Номер группы: "), std::to_string(ag));
    EXPECT_EQ(Value(s, "Длина: "), Decimal(agf.at("length")));
    EXPECT_EQ(Value(s, "Свободных блоков: "), Decimal(agf.at("freeblks")));
    EXPECT_EQ(Value(s, "Самый длинный: "), Decimal(agf.at("longest")));
    EXPECT_EQ(Value(s, "AGI: "), Decimal(agi.at("count")) + " inode");
    EXPECT_EQ(Value(s, "Свободных inode: "), Decimal(agi.at("freecount")));
    EXPECT_TRUE(Shows(s, "Свободные по номеру: блок " + Decimal(agf.at("bnoroot"))));
    EXPECT_TRUE(Shows(s, "Inode: блок " + Decimal(agi.at("root"))));
    if (GetParam().options == std::string(kCases[0].options)) {
      EXPECT_EQ(Value(s, "КС AGF: "), UpperHex8(agf.at("crc")) + " верна");
      EXPECT_EQ(Value(s, "КС AGI: "), UpperHex8(agi.at("crc")) + " верна");
    }
  }
  // Enter on the inode tree's root lists its block, whose first chunk holds the root inode.
  const bool v5 = GetParam().options == std::string(kCases[0].options);
  ImageProgram tree(image_);
  tree.Keys({kF9, 's', kCtrlEnter, kDown, kDown, kDown, kEnter});
  EXPECT_TRUE(Shows(tree.Screen(), v5 ? "IAB3" : "IABT"));
  ImageProgram chunk(image_);
  chunk.Keys({kF9, 's', kCtrlEnter, kDown, kDown, kDown, kEnter, kDown, kDown, kEnter});
  EXPECT_EQ(Value(chunk.Screen(), "Inode: "), Decimal(XfsDbPrint(dir_, image_, "sb 0").at("rootino")));
  // Each folder's entries: the short form's all on the screen, the block and
  // node forms' counted, and a data block of the node form by its entries.
  ImageProgram p(image_);
  for (const char* folder : {"sf", "blk", "many"}) {
    const auto listing = Listing(dir_, folder);
    p.console.Press(kF5).Line("0");
    p.console.Press(kF9).Press('s').Press(kShiftF5).Line(std::to_string(XfsInodeOf(dir_, folder)));
    p.Keys({});
    const std::map<std::string, std::string> shown = ShownEntries(p.Screen());
    ASSERT_FALSE(shown.empty()) << folder;
    for (const auto& [name, inode] : shown) EXPECT_EQ(listing.at(name), inode) << folder << "/" << name;
    if (std::string(folder) == "sf") {
      EXPECT_EQ(shown.size() + 1, listing.size()) << "every entry but \".\"";
    } else {
      EXPECT_TRUE(Shows(p.Screen(), "Записи каталога: " + std::to_string(listing.size()))) << folder;
    }
  }
  p.console.Press(kF5).Line("0");
  const std::uint64_t many = XfsInodeOf(dir_, "many");
  p.console.Press(kF9).Press('s').Press(kShiftF5).Line(std::to_string(many));
  // Its first extent; under the B+tree's pointer where its map is one, ".." and the block's header first.
  if (XfsDbPrint(dir_, image_, "inode " + std::to_string(many)).at("core.format") == "3")
    p.console.Press(kDown).Press(kEnter).Press(kDown);
  p.Keys({kDown, kEnter});
  EXPECT_EQ(LabelValue(p.Screen(), "Вид: ").find("блок данных"), 0u) << [&] {
    std::string all;
    for (int row = 1; row <= kScreenRows; ++row) all += ShownRow(p.Screen(), row) + "\n";
    return all;
  }();
  const std::map<std::string, std::string> shown = ShownEntries(p.Screen());
  ASSERT_GT(shown.size(), 5u);
  const auto listing = Listing(dir_, "many");
  for (const auto& [name, inode] : shown) EXPECT_EQ(listing.at(name), inode) << name;
}

TEST_P(RealXfsViews, SymlinksShowTheirTargetsAndDamageIsSaidInWords) {
  ImageProgram p(image_);
  for (const char* link : {"link", "longlink"}) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir_.File(std::string("ref/") + link));
    std::string target(bytes.begin(), bytes.end());
    target = target.substr(0, target.find('\n')).substr(0, 40);
    p.console.Press(kF5).Line("0");
    p.console.Press(kF9).Press('s').Press(kShiftF5).Line(std::to_string(XfsInodeOf(dir_, link)));
    p.Keys({});
    EXPECT_TRUE(Shows(p.Screen(), "Ссылка на: " + target)) << link;
  }
  // A block size that is no power of two: said, and Enter leads nowhere.
  const std::string inode = std::to_string(XfsInodeOf(dir_, "small.txt"));
  std::smatch m;
  const std::string place = XfsDb(dir_, image_, {"convert inode " + inode + " byte"});
  ASSERT_TRUE(std::regex_search(place, m, std::regex("\\((\\d+)\\)"))) << place;
  dir_.Must("printf '\\000' | dd of='" + image_ + "' bs=1 seek=" + m[1].str() + " conv=notrunc status=none");
  ImageProgram damagedInode(image_);
  damagedInode.console.Press(kF9).Press('s').Press(kShiftF5).Line(inode);
  damagedInode.Keys({});
  EXPECT_TRUE(Shows(damagedInode.Screen(), "сигнатура не та"));
  dir_.Must("printf '\\000\\000\\013\\270' | dd of='" + image_ + "' bs=1 seek=4 conv=notrunc status=none");
  ImageProgram damaged(image_);
  damaged.Keys({kF9, 's', kEnter});
  EXPECT_TRUE(Shows(damaged.Screen(), "размер блока неверен"));
  EXPECT_TRUE(Shows(damaged.Screen(), "X─F─S───S─U─P─E─R─B─L─O─C─K"));
}

// The way in from an MBR entry of type 83h; F9 then i on the inode's sector;
// a damaged AGF said in words.
TEST_P(RealXfsViews, TheWayInFromAnMbrEntryTheInodeOfASectorAndADamagedAgf) {
  GLIM2_NEED_TOOLS("sfdisk", "dd");
  dir_.Must("truncate -s 310M disk.img && echo 'start=2048, type=83' | sfdisk -q disk.img >/dev/null");
  dir_.Must("dd if='" + image_ + "' of=disk.img bs=512 seek=2048 conv=notrunc,sparse status=none");
  ImageProgram p(dir_.File("disk.img"));
  p.Keys({kF9, '1', kEnter});
  EXPECT_EQ(p.program.viewer.currentSector, 2048);
  EXPECT_TRUE(Shows(p.Screen(), "X─F─S───S─U─P─E─R─B─L─O─C─K"));
  // Enter: the root inode, whose sector F9 then i opens again as that inode.
  const std::string root = Decimal(XfsDbPrint(dir_, image_, "sb 0").at("rootino"));
  p.Keys({kF9, '1', kEnter, kEnter, kEsc, kF9, 'i'});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), root);
  EXPECT_TRUE(Shows(p.Screen(), "X─F─S───I─N─O─D─E"));

  // The AGF of group 0 (the volume's second sector) without its magic.
  const std::string sectorSize = Decimal(XfsDbPrint(dir_, image_, "sb 0").at("sectsize"));
  dir_.Must("dd if=/dev/zero of='" + image_ + "' bs=1 count=4 seek=" + sectorSize + " conv=notrunc status=none");
  ImageProgram damaged(image_);
  damaged.Keys({kF9, 's', kCtrlEnter});
  EXPECT_TRUE(Shows(damaged.Screen(), "X─F─S───A─G 0"));
  EXPECT_TRUE(Shows(damaged.Screen(), "сигнатура не та"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, RealXfsViews, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glim2::test
