// The ext views on a GPT disk whose partition holds an ext4 volume made by
// mke2fs -d: the way in from the partition entry to the superblock, the
// root directory and a file's first data block, every number on the way
// checked against dumpe2fs and debugfs, every Enter by the sector it reaches.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "base/cp866.h"
#include "editor/tools/sector_owners.h"
#include "support/ext_images.h"
#include "support/image_program.h"
#include "support/view_screen.h"
#include "support/russian_bytes.h"

namespace glim2::test {
namespace {

constexpr std::int64_t kPartitionStart = 2048;

// The value after `label` up to the blanks that end it (the two-column lines).
std::string Value(const ScreenModel& s, std::string_view label) {
  std::string text = LabelValue(s, label);
  return text.substr(0, text.find("  "));
}

std::uint64_t Number(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::stoull(m[1].str()) : ~0ull;
}

std::string Upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(c));
  return text;
}

// The row (from 4) of the first list row that holds `text`, or -1.
int RowOf(const ScreenModel& s, std::string_view text) {
  for (int row = 4; row <= kScreenRows; ++row)
    if (ShownRow(s, row).find(text) != std::string::npos) return row;
  return -1;
}

class RealExtViews : public ::testing::Test {
 protected:
  void SetUp() override { Make("-t ext4 -b 4096 -O 64bit,metadata_csum -J size=4"); }
  // The volume made with mke2fs `options`, in the disk's partition.
  void Make(const std::string& options) {
    GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dumpe2fs", "e2fsck", "sgdisk", "truncate", "dd");
    volume_ = MakeExtImage(dir_, "ext.img", options, "64M");
    dir_.Must("truncate -s 80M disk.img && sgdisk -n 1:2048:+64M -t 1:8300 disk.img >/dev/null");
    dir_.Must("dd if=ext.img of=disk.img bs=512 seek=2048 conv=notrunc,sparse status=none");
  }
  std::string Debugfs(const std::string& request) { return test::Debugfs(dir_, volume_, request); }

  TempDir dir_;
  std::string volume_;
};

TEST_F(RealExtViews, FromThePartitionEntryToAFilesFirstBlock) {
  auto d = Dumpe2fsHeader(dir_, volume_);
  ImageProgram p(dir_.File("disk.img"));
  // The protective entry leads to the GPT view; its entry's first sector asks for no view, so Enter lands on the superblock.
  p.Keys({kF9, '1', kEnter, kEnter});
  ASSERT_EQ(p.program.viewer.currentSector, kPartitionStart + 2);
  const ScreenModel& s = p.Screen();
  EXPECT_EQ(Value(s, "Inode всего: "), d["Inode count"]);
  EXPECT_EQ(Value(s, "Блоков всего: "), d["Block count"]);
  EXPECT_EQ(Value(s, "Свободных блоков: "), d["Free blocks"]);
  EXPECT_EQ(Value(s, "Свободных inode: "), d["Free inodes"]);
  EXPECT_EQ(Value(s, "Размер блока: "), d["Block size"]);
  EXPECT_EQ(Value(s, "Inode в группе: "), d["Inodes per group"]);
  EXPECT_EQ(Value(s, "Размер inode: "), d["Inode size"]);
  EXPECT_EQ(Value(s, "Inode журнала: "), d["Journal inode"]);
  EXPECT_EQ(Value(s, "Размер дескриптора: "), d["Group descriptor size"]);
  EXPECT_EQ(Value(s, "UUID: "), d["Filesystem UUID"]);
  EXPECT_NE(LabelValue(s, "Несовместимые: ").find("extent 64bit flex_bg"), std::string::npos);
  // The read-only features run onto a second line.
  const int ro = RowOf(s, "Только для чтения: ");
  ASSERT_NE(ro, -1);
  EXPECT_EQ(LabelValue(s, "Только для чтения: ") + " " + ShownRow(s, ro + 1).substr(ShownRow(s, ro + 1).find_first_not_of(' ')),
            d["Filesystem features"].substr(d["Filesystem features"].find("sparse_super")));
  EXPECT_EQ(LabelValue(s, "Контрольная сумма: "), Upper(d["Checksum"].substr(2)) + " верна");

  // Each step of the way opens the superblock view anew (F9 "8") where the
  // last one ended. Ctrl-Enter: the descriptors; Enter on group 0 reaches its inode table.
  p.Keys({kF9, '8', kCtrlEnter});
  std::string report = dir_.Must("dumpe2fs '" + volume_ + "' 2>/dev/null");
  std::uint64_t table = Number(report, "Group 0:[^]*?Inode table at (\\d+)");
  EXPECT_NE(RowOf(p.Screen(), std::to_string(table)), -1);
  p.Keys({kF9, '8', kCtrlEnter, kEnter});
  EXPECT_EQ(p.program.viewer.currentSector, kPartitionStart + static_cast<std::int64_t>(table) * 8);

  // F9 "9" there: the two inodes of 256 bytes that begin in the sector; Down and Enter open
  // the root's, Ctrl-PgDn then shows the next one.
  p.Keys({kF9, '9'});
  EXPECT_TRUE(RowBegins(p.Screen(), 4, ">          1")) << ShownRow(p.Screen(), 4);
  EXPECT_TRUE(RowBegins(p.Screen(), 5, "           2  каталог")) << ShownRow(p.Screen(), 5);
  p.Keys({kF9, '9', kDown, kEnter});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), "2");
  EXPECT_EQ(Value(p.Screen(), "Тип: "), "каталог");
  p.Keys({kF9, '9', kDown, kEnter, kCtrlPgDn});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), "3");
  // Back on the superblock: Enter opens the root directory's inode.
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.Keys({kF9, '8', kEnter});
  std::string root = Debugfs("stat /");
  EXPECT_EQ(Value(p.Screen(), "Inode: "), "2");
  EXPECT_EQ(Value(p.Screen(), "Размер: "), std::to_string(Number(root, "Size: (\\d+)")));
  EXPECT_EQ(Value(p.Screen(), "Ссылок: "), std::to_string(Number(root, "Links: (\\d+)")));
  EXPECT_EQ(Value(p.Screen(), "Контрольная сумма: "),
            [&] {
              std::string hex = root.substr(root.find("Inode checksum: 0x") + 18, 8);
              for (auto& c : hex) c = static_cast<char>(std::toupper(c));
              return hex + " верна";
            }());
  // The extent under the node's header: Enter on a directory's block opens its entries.
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.Keys({kF9, '8', kEnter, kDown, kEnter});
  const int row = RowOf(p.Screen(), "large.bin");

  ASSERT_NE(row, -1);
  EXPECT_NE(RowOf(p.Screen(), "удалён deleted.txt"), -1);
  EXPECT_NE(RowOf(p.Screen(), "Привет мир.txt"), -1);
  // From the directory's block, F9 "4" reads the entries again: Down to large.bin, Enter, and
  // Enter on its first extent reaches the file's first data block.
  const std::string large = std::to_string(Number(Debugfs("stat large.bin"), "Inode: (\\d+)"));
  p.console.Press(kF9).Press('4');
  for (int i = 4; i < row; ++i) p.console.Press(kDown);
  p.Keys({kEnter});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), large);
  EXPECT_EQ(Value(p.Screen(), "Размер: "), "3000000");
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.console.Press(kF9).Press('8').Press(kEnter).Press(kDown).Press(kEnter);
  for (int i = 4; i < row; ++i) p.console.Press(kDown);
  p.Keys({kEnter, kDown, kEnter});
  const std::uint64_t first = Number(Debugfs("bmap large.bin 0"), "(\\d+)");
  EXPECT_EQ(p.program.viewer.currentSector, kPartitionStart + static_cast<std::int64_t>(first) * 8);

  // Shift-F5 in the inode view and in the superblock view asks for an inode by number.
  for (auto keys : {std::initializer_list<KeyCode>{kF9, '8', kEnter, kShiftF5}, {kF9, '8', kShiftF5}}) {
    p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
    p.KeysAndLine(keys, large);
    EXPECT_EQ(Value(p.Screen(), "Inode: "), large);
  }
}

// What the prompt row said last when it began with `text`, in any drawing.
std::string LastPromptRow(const ImageProgram& p, std::string_view text) {
  for (auto s = p.console.seen.rbegin(); s != p.console.seen.rend(); ++s) {
    std::string row = ShownRow(*s, kScreenRows - 1);
    row.erase(0, row.find_first_not_of(' '));
    if (row.starts_with(text)) return row;
  }
  return "";
}

// The saves go to the working folder: the test's own while it runs.
struct InFolder {
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(cwd); }
  std::filesystem::path cwd = std::filesystem::current_path();
};

// F2 in the inode view: the file saved under the name of the entry it was
// reached by, else "inode-N", each byte as debugfs dump gives it.
TEST_F(RealExtViews, F2SavesTheInodesFile) {
  InFolder home(dir_.path);
  ImageProgram p(dir_.File("disk.img"));
  p.Keys({kF9, '1', kEnter, kEnter});
  p.Keys({kF9, '8', kEnter, kDown, kEnter});
  for (std::string name : {"large.bin", "Привет мир.txt"}) {
    SCOPED_TRACE(name);
    const int row = RowOf(p.Screen(), name);
    ASSERT_NE(row, -1);
    p.console.Press(kF9).Press('4');
    for (int i = 4; i < row; ++i) p.console.Press(kDown);
    p.Keys({kEnter, kF2, kEnter});
    dir_.Must("debugfs -R 'dump -p \"" + name + "\" expected' '" + volume_ + "' >/dev/null 2>&1");
    const std::vector<std::uint8_t> expected = ReadFileBytes(dir_.File("expected"));
    EXPECT_EQ(LastPromptRow(p, "Сохранено"), "Сохранено " + RussianBytes(expected.size()) + " в " + name);
    EXPECT_EQ(ReadFileBytes(dir_.File(name)), expected);
    p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
    p.Keys({kF9, '8', kEnter, kDown, kEnter});
  }
  // Asked for by number, frag.bin has no name to offer; a name typed over it is taken.
  const std::string frag = std::to_string(Number(Debugfs("stat frag.bin"), "Inode: (\\d+)"));
  dir_.Must("debugfs -R 'dump -p frag.bin expected' '" + volume_ + "' >/dev/null 2>&1");
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.console.Press(kF9).Press('8').Press(kShiftF5).Line(frag);
  p.Keys({kF2, kEnter});
  EXPECT_EQ(LastPromptRow(p, "Сохранить"), "Сохранить файл в [inode-" + frag + "]:");
  EXPECT_EQ(LastPromptRow(p, "Сохранено"), "Сохранено 409600 байт в inode-" + frag);
  EXPECT_EQ(ReadFileBytes(dir_.File("inode-" + frag)), ReadFileBytes(dir_.File("expected")));
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.console.Press(kF9).Press('8').Press(kShiftF5).Line(frag);
  p.KeysAndLine({kF2}, "typed.bin");
  EXPECT_EQ(LastPromptRow(p, "Сохранено"), "Сохранено 409600 байт в typed.bin");
  EXPECT_EQ(ReadFileBytes(dir_.File("typed.bin")), ReadFileBytes(dir_.File("expected")));
}

// F2 on deleted inodes (debugfs rm frees the blocks and keeps the map): one
// whose blocks a later file took says so, as FAT does; one whose blocks stay
// free saves the old bytes plainly; an emptied one says it keeps nothing.
TEST_F(RealExtViews, F2OnDeletedInodesSaysWhatIsLeft) {
  InFolder home(dir_.path);
  auto debugfsWrite = [&](const std::string& request) {
    dir_.Must("debugfs -w -R '" + request + "' '" + volume_ + "' >/dev/null 2>&1");
  };
  auto inodeOf = [&](const std::string& name) { return std::to_string(Number(Debugfs("stat " + name), "Inode: (\\d+)")); };
  dir_.Must("head -c 40960 /dev/urandom >reused.src && head -c 40960 /dev/urandom >kept.src && : >empty.src");
  dir_.Must("head -c 81920 /dev/urandom >taker.src");
  std::map<std::string, std::string> inodes;
  for (std::string name : {"reused", "kept", "empty"}) {
    debugfsWrite("write " + name + ".src " + name);
    inodes[name] = inodeOf(name);
  }
  // The first block of each, before they go.
  const std::uint64_t reusedBlock = Number(Debugfs("bmap reused 0"), "(\\d+)");
  const std::uint64_t keptBlock = Number(Debugfs("bmap kept 0"), "(\\d+)");
  // The taker gets the freed blocks; the deleted inode is held meanwhile, lest it get that too.
  debugfsWrite("rm reused");
  debugfsWrite("seti <" + inodes["reused"] + ">");
  debugfsWrite("write taker.src taker");
  debugfsWrite("freei <" + inodes["reused"] + ">");
  debugfsWrite("rm kept");
  debugfsWrite("rm empty");
  // debugfs itself tells which blocks are in use now.
  ASSERT_NE(Debugfs("testb " + std::to_string(reusedBlock)).find("marked in use"), std::string::npos);
  ASSERT_NE(Debugfs("testb " + std::to_string(keptBlock)).find("not in use"), std::string::npos);
  dir_.Must("dd if=ext.img of=disk.img bs=512 seek=2048 conv=notrunc,sparse status=none");

  struct Case {
    std::string inode, saved;
  };
  const Case cases[] = {
      {"reused", "Сохранено 40960 байт в inode-" + inodes["reused"] + "; часть кластеров занята другими файлами"},
      {"kept", "Сохранено 40960 байт в inode-" + inodes["kept"]},
      {"empty", "Удалённый инод очищен: данных для сохранения нет"},
  };
  ImageProgram p(dir_.File("disk.img"));
  p.Keys({kF9, '1', kEnter, kEnter});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inode);
    p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
    p.console.Press(kF9).Press('8').Press(kShiftF5).Line(inodes[c.inode]);
    const int bells = p.console.screen.bells;
    p.Keys({kF2, kEnter});
    EXPECT_EQ(LastPromptRow(p, c.saved.substr(0, 10)), c.saved);
    EXPECT_EQ(p.console.screen.bells - bells, c.inode == "empty" ? 1 : 0);
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("inode-" + inodes["kept"])), ReadFileBytes(dir_.File("kept.src")));
  EXPECT_EQ(ReadFileBytes(dir_.File("inode-" + inodes["reused"])).size(), 40960u);
}

// inline_data, and the folders the kernel keeps inline (wide/ past i_block in system.data).
class RealExtInlineViews : public RealExtViews {
 protected:
  void SetUp() override {
    Make("-t ext4 -b 1024 -O inline_data -J size=1");
    if (IsSkipped()) return;
    if (std::string why = AddKernelInlineFolders(dir_, volume_, ""); !why.empty()) GTEST_SKIP() << why;
    dir_.Must("dd if=ext.img of=disk.img bs=512 seek=2048 conv=notrunc,sparse status=none");
  }
};

// The inode view of a folder kept inline lists its entries, the parent and
// those in system.data among them, as debugfs ls does; Enter on one opens
// its inode, where F2 saves its 120 inline bytes as debugfs cat gives them.
TEST_F(RealExtInlineViews, InodeViewListsTheFolderAndEntersItsFiles) {
  InFolder home(dir_.path);
  ImageProgram p(dir_.File("disk.img"));
  p.Keys({kF9, '1', kEnter, kEnter});
  const std::string wide = std::to_string(Number(Debugfs("stat wide"), "Inode: (\\d+)"));
  const std::string tail = std::to_string(Number(Debugfs("stat wide"), "system.data \\((\\d+)\\)"));
  p.console.Press(kF9).Press('8').Press(kShiftF5).Line(wide);
  p.Keys({});
  const ScreenModel s = p.Screen();
  const int first = RowOf(s, "Каталог в inode: ");
  ASSERT_NE(first, -1);
  EXPECT_EQ(ShownRow(s, first), ">  Каталог в inode: 60 байт в i_block, " + tail + " в system.data");
  EXPECT_EQ(ShownRow(s, first + 1), "       Inode  Тип    Длина  Имя");
  // "inode mode (type) uid gid size date time name" a line of debugfs ls -l.
  std::vector<std::string> listed, shown;
  const std::string ls = Debugfs("ls -l wide");
  std::regex entry(R"( *(\d+) +(\d+) \(\d\) .* (\S+)\n)");
  for (std::sregex_iterator m(ls.begin(), ls.end(), entry), end; m != end; ++m)
    listed.push_back((*m)[1].str() + " " + ((*m)[2].str().starts_with("4") ? "катал" : "файл") + " " + (*m)[3].str());
  std::regex row(R"(^ +(\d+)  (\S+) +\d+  (\S+)$)");
  for (int r = first + 2; r <= kScreenRows; ++r) {
    std::smatch m;
    const std::string text = ShownRow(s, r);
    if (std::regex_match(text, m, row)) shown.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
  }
  EXPECT_EQ(shown, listed);
  EXPECT_EQ(listed.size(), 6u);
  // Down to gamma_three, whose entry lies past i_block; Enter, then F2.
  const int gamma = RowOf(s, " gamma_three");
  ASSERT_NE(gamma, -1);
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.console.Press(kF9).Press('8').Press(kShiftF5).Line(wide);
  for (int r = first; r < gamma; ++r) p.console.Press(kDown);
  p.Keys({kEnter});
  EXPECT_EQ(Value(p.Screen(), "Inode: "), std::to_string(Number(Debugfs("stat wide/gamma_three"), "Inode: (\\d+)")));
  EXPECT_EQ(Value(p.Screen(), "Размер: "), "120");
  p.KeysAndLine({kF5}, std::to_string(kPartitionStart + 2));
  p.console.Press(kF9).Press('8').Press(kShiftF5).Line(wide);
  for (int r = first; r < gamma; ++r) p.console.Press(kDown);
  p.Keys({kEnter, kF2, kEnter});
  EXPECT_EQ(LastPromptRow(p, "Сохранено"), "Сохранено 120 байт в gamma_three");
  dir_.Must("debugfs -R 'cat wide/gamma_three' '" + volume_ + "' >expected 2>/dev/null");
  EXPECT_EQ(ReadFileBytes(dir_.File("gamma_three")), ReadFileBytes(dir_.File("expected")));
  // The owner question's walk passes the inline folders and their inline files.
  auto owner = [&](std::uint64_t block) {
    p.program.viewer.currentSector = kPartitionStart + static_cast<SectorNumber>(block * 2);
    return StreamUtf8FromCp866(AskSectorOwner(p.program));
  };
  EXPECT_NE(owner(Number(Debugfs("bmap large.bin 0"), "(\\d+)")).find(": файл /large.bin, байты 0-511"),
            std::string::npos);
  EXPECT_NE(owner(Number(Debugfs("imap wide"), "located at block (\\d+)")).find(": таблица inode группы "),
            std::string::npos);
}

}  // namespace
}  // namespace glim2::test
