// A 3 TiB sparse image partitioned by sfdisk, with a FAT32 volume made by
// mkfs.fat past 2^32 sectors: moves, a write, a save, a search and the way
// from the protective MBR into the volume's root directory, each checked
// against dd, fsck.fat and the whole image.
#include <gtest/gtest.h>

#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }

constexpr std::int64_t kSectors = 6442450944;          // 3 TiB
constexpr std::int64_t kFatStart = 4294967296 + 2048;  // past 2^32
constexpr std::int64_t kFatSectors = 1048576;

// The image is made once for the suite; a test that writes works on a copy.
class WideImage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!MissingTool({"sfdisk", "mkfs.fat", "mcopy", "fsck.fat", "truncate", "dd", "cp"}).empty()) return;
    dir_ = new TempDir;
    dir_->Must("truncate -s " + Dec(kSectors * 512) + " disk.img");
    dir_->Must(
        "printf 'label: gpt\\nstart=2048, size=65536, type=uefi\\nstart=2147481600, size=204800, "
        "type=linux\\nstart=" +
        Dec(kFatStart) + ", size=" + Dec(kFatSectors) +
        ", type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name=\"FAT32 past 2^32\"\\n' | sfdisk -q disk.img");
    MakeFatImage(*dir_, "fat.img", 32, kFatSectors, 8, "-n WIDE");
    PutFile(*dir_, dir_->File("fat.img"), "HELLO.TXT", PatternBytes(3000, 5));
    fsck_ = new std::string(dir_->Must("fsck.fat -v -n fat.img"));
    dir_->Must("dd if=fat.img of=disk.img bs=512 seek=" + Dec(kFatStart) +
               " conv=notrunc,sparse status=none");
    // Marks to find again: sector numbers written into a few sectors, a text near the end.
    for (std::int64_t s : {std::int64_t{0x7FFFFFFF}, std::int64_t{0x80000000}, std::int64_t{0x100000064},
                           std::int64_t{0x100000065}, std::int64_t{0x100000066}})
      dir_->Must("printf 'sector %d' " + Dec(s) + " | dd of=disk.img bs=512 seek=" + Dec(s) +
                 " conv=notrunc status=none");
    dir_->Must("printf 'glim2 needle' | dd of=disk.img bs=1 seek=" + Dec((kSectors - 3) * 512 + 100) +
               " conv=notrunc status=none");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete fsck_;
    dir_ = nullptr;
    fsck_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "sfdisk, mkfs.fat, mcopy or fsck.fat is not installed";
  }
  static std::string Image() { return dir_->File("disk.img"); }

  static TempDir* dir_;
  static std::string* fsck_;
};
TempDir* WideImage::dir_ = nullptr;
std::string* WideImage::fsck_ = nullptr;

TEST_F(WideImage, MovesReachTheLastSectorAndPast2To32) {
  ImageProgram p(Image());
  struct Case {
    std::initializer_list<KeyCode> keys;
    std::string line;
    SectorNumber to;
    std::string title;  // the title row's beginning, UTF-8
  };
  const Case cases[] = {
      {{kF5}, "6442450943", kSectors - 1, "*Сектор: 17FFFFFFF из 180000000 (3221'225.47Мб)"},
      {{kF5}, "4294967296+5", 0x100000005, " Сектор: 100000005 из 180000000"},
      {{kF5}, "6442450944", 0x100000005, " Сектор: 100000005"},  // the end: refused
      {{kF5}, "2147483647", 0x7FFFFFFF, " Сектор: 07FFFFFFF"},
      {{kCtrlPgDn}, "", 0x80000000, " Сектор: 080000000"},
      {{kCtrlPgUp, kCtrlPgUp}, "", 0x7FFFFFFE, " Сектор: 07FFFFFFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    p.KeysAndLine(c.keys, c.line);
    p.Keys({});  // the screen after the move
    EXPECT_EQ(p.program.viewer.currentSector, c.to);
    std::string title = c.title;
    if (title[0] == '*') title[0] = ' ';
    EXPECT_TRUE(RowBegins(p.Screen(), 1, title)) << ShownRow(p.Screen(), 1);
  }
  // The sector read is the one dd reads at that place.
  p.KeysAndLine({kF5}, "2147483648");
  std::string mark = "sector 2147483648";
  EXPECT_TRUE(std::equal(mark.begin(), mark.end(), p.program.sectorBuffer.begin()));
}

TEST_F(WideImage, AnEditPast2To32IsWrittenThereAndNowhereElse) {
  TempDir work;
  work.Must("cp --sparse=always '" + Image() + "' before.img && cp --sparse=always before.img disk.img");
  const std::int64_t target = 0x100000007;
  {
    ImageProgram p(work.File("disk.img"));
    p.console.Press(kF5).Line(Dec(target));
    p.Keys({kF4, 'A', 'B', 'c', 'd', kShiftF2, 'y', 'n'});
    EXPECT_FALSE(p.program.viewer.modified);
  }
  EXPECT_EQ(DifferingSectors(work.File("before.img"), work.File("disk.img")),
            std::vector<std::int64_t>{target});
  EXPECT_EQ(work.Must("dd if=disk.img bs=512 skip=" + Dec(target) + " count=1 status=none | od -An -tx1 -N3"),
            " ab cd 00\n");
}

TEST_F(WideImage, SavedSectorsPast2To32AreThoseDdReads) {
  TempDir work;
  ImageProgram p(Image());
  p.console.Press(kF5).Line(Dec(0x100000064));
  p.console.Press(kAltF2).Line(work.File("saved.sec")).Line("3");
  p.Keys({});
  work.Must("dd if='" + Image() + "' of=dd.sec bs=512 skip=" + Dec(0x100000064) + " count=3 status=none");
  std::vector<std::uint8_t> saved = ReadFileBytes(work.File("saved.sec")),
                            dd = ReadFileBytes(work.File("dd.sec"));
  EXPECT_EQ(saved.size(), 3u * 512);
  EXPECT_EQ(saved, dd);
  EXPECT_EQ(p.program.viewer.currentSector, 0x100000066);
}

TEST_F(WideImage, TheSearchFindsATextInTheLastSectors) {
  ImageProgram p(Image());
  p.console.Press(kF5).Line(Dec(kSectors - 200));
  p.console.Press(kF7).Line("glim2 needle");
  p.Keys({});
  EXPECT_EQ(p.program.viewer.currentSector, kSectors - 3);
  EXPECT_EQ(p.program.viewer.cursorOffset, 100);
  // Again from there: nothing more up to the end, where the scan stops.
  p.Keys({kShiftF7});
  EXPECT_EQ(p.program.viewer.currentSector, kSectors - 1);
  EXPECT_EQ(p.program.viewer.cursorOffset, 0);
}

TEST_F(WideImage, EnterLeadsFromTheProtectiveMbrThroughTheGptIntoTheFat32RootDirectory) {
  ImageProgram p(Image());
  p.Keys({kF9, '1', kEnter});  // the EEh entry: the GPT header opens its view by itself
  EXPECT_EQ(p.program.viewer.currentSector, 1);
  p.Keys({kF9, '5', kDown, kDown, kEnter});  // the third entry, past 2^32: the FAT32 boot sector
  EXPECT_EQ(p.program.viewer.currentSector, kFatStart);
  EXPECT_TRUE(RowBegins(p.Screen(), 1, " Сектор: 100000800 из 180000000")) << ShownRow(p.Screen(), 1);
  EXPECT_TRUE(RowBegins(p.Screen(), 2, "─FAT32─")) << ShownRow(p.Screen(), 2);
  EXPECT_EQ(LabelValue(p.Screen(), "Имя раздела: "), "\"WIDE       \"");
  // Enter past the FATs: the root directory (cluster 2), where fsck.fat puts the data area.
  p.Keys({kF9, '2', kEnter});
  EXPECT_EQ(p.program.viewer.currentSector, kFatStart + FsckNumber(*fsck_, "Data area starts at byte", 1));
  p.Keys({kF9, '4'});
  bool listed = false;
  for (int row = 4; row <= kScreenRows; ++row)
    listed |= ShownRow(p.Screen(), row).find("\"HELLO   .TXT\"") == 2;
  EXPECT_TRUE(listed) << "the root directory lists HELLO.TXT";
}

}  // namespace
}  // namespace glim2::test
