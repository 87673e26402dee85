// F2 in the directory views on images made by the real tools: every file
// saved out of a volume compared byte for byte with what mcopy or icat gives
// of the same image, deleted files with icat of the deleted entry; damaged
// chains, Esc and an existing target; the image never written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/cp866.h"
#include "editor/tools/file_save.h"
#include "fs/directory_entry.h"
#include "support/exfat_images.h"
#include "support/fs_images.h"
#include "support/small_tmpfs.h"
#include "support/view_screen.h"
#include "support/russian_bytes.h"

namespace glim2::test {
namespace {

std::string Dec(std::int64_t n) { return std::to_string(n); }
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The program on an image, its boot sector drawn so that the layout is known.
struct SaveScene {
  Harness h{16};
  explicit SaveScene(const std::string& image) {
    LoadImage(h, image);
    h.StartUp();
    RunKeys(h, {kF9, '2'});
  }
  void Goto(std::int64_t sector) {
    h.console.Press(kF5).Line(Dec(sector));
    h.Run();
  }
  // The sector from `first` on (up to `count`) whose directory view shows a
  // row holding `text`, and that row; -1 when none does.
  std::pair<std::int64_t, int> Find(std::int64_t first, int count, const std::string& text) {
    for (std::int64_t s = first; s < first + count; ++s) {
      Goto(s);
      RunKeys(h, {kF9, '4'});
      for (int row = 4; row <= 19; ++row)
        if (ShownRow(LastScreen(h), row).find(text) != std::string::npos) return {s, row};
    }
    std::string screen;
    for (int row = 1; row <= 25; ++row) screen += ShownRow(LastScreen(h), row) + "\n";
    ADD_FAILURE() << text << " on no directory view\n" << screen;
    return {-1, -1};
  }
  // F2 on that row, the prompt answered with `line` (Enter alone when empty),
  // then `keys`; what the prompt row says afterwards.
  std::string Save(std::pair<std::int64_t, int> at, const std::string& line,
                   std::initializer_list<KeyCode> keys = {}) {
    Goto(at.first);
    h.console.Press(kF9).Press('4');
    for (int r = 4; r < at.second; ++r) h.console.Press(kDown);
    h.console.Press(kF2).Line(line);
    RunKeys(h, keys);
    std::string said = ShownRow(LastScreen(h), 24) + ShownRow(LastScreen(h), 25);
    return said.substr(std::min(said.size(), said.find_first_not_of(' ')));
  }
};

// The root directory's first sector, as fsck.fat reports it (the second number of its line).
std::int64_t RootSector(const TempDir& dir, const std::string& image) {
  std::string report = dir.Must("fsck.fat -v -n " + Quoted(image));
  std::int64_t root = report.find("Root directory starts at byte") != std::string::npos
                          ? FsckNumber(report, "Root directory starts at byte", 1)
                          : FsckNumber(report, "Data area starts at byte", 1);
  return root;
}

// fls's inode of a name, "*" marked deleted ones included.
std::string Inode(const TempDir& dir, const std::string& image, const std::string& name, bool deleted) {
  std::istringstream lines(dir.Must("LC_ALL=C.UTF-8 fls -r " + Quoted(image)));
  std::regex entry(std::string("^r/r ") + (deleted ? "\\* " : "") + "(\\d+):\\s+(.*)$");
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, entry) && m[2] == name) return m[1];
  ADD_FAILURE() << name << " not listed by fls";
  return "0";
}

TEST(FileSave, FatFilesAgreeWithMcopyAndIcat) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdel", "fls", "icat", "truncate");
  struct Case {
    int fatBits;
    std::int64_t sectors;
    int sectorsPerCluster;
  };
  for (const Case& c : {Case{12, 4096, 2}, Case{16, 40960, 2}, Case{32, 140000, 1}}) {
    SCOPED_TRACE("FAT" + Dec(c.fatBits));
    TempDir dir;
    std::string image = MakeFatImage(dir, "fat.img", c.fatBits, c.sectors, c.sectorsPerCluster);
    const int clusterBytes = 512 * c.sectorsPerCluster;
    PutFragmentedFile(dir, image, clusterBytes);
    PutFile(dir, image, "SMALL.TXT", PatternBytes(100, 11));
    PutFile(dir, image, "EMPTY.DAT", {});
    PutFile(dir, image, "MULTI.BIN", PatternBytes(7 * clusterBytes + 3, 12));
    const std::string russian = "DSC_0001 Отпуск на море, фото.jpg";
    dir.WriteFile("russian", PatternBytes(3 * clusterBytes, 13));
    dir.Must("LC_ALL=C.UTF-8 mcopy -i fat.img russian " + Quoted("::" + russian));
    PutFile(dir, image, "GONE.TXT", PatternBytes(2 * clusterBytes + 10, 14));
    dir.Must("mdel -i fat.img ::GONE.TXT");
    const std::vector<std::uint8_t> original = ReadFileBytes(image);

    struct File {
      std::string row;   // what its row shows
      std::string name;  // its name on the volume
      bool deleted;
    };
    const File files[] = {{"\"FRAG    .BIN\"", "FRAG.BIN", false}, {"\"SMALL   .TXT\"", "SMALL.TXT", false},
                          {"\"EMPTY   .DAT\"", "EMPTY.DAT", false}, {"\"MULTI   .BIN\"", "MULTI.BIN", false},
                          {"DSC_0001 Отпуск на море, фото.~", russian, false}, {"\"*ONE    .TXT\"", "_ONE.TXT", true}};
    SaveScene scene(image);
    const std::int64_t root = RootSector(dir, image);
    for (const File& f : files) {
      SCOPED_TRACE(f.name);
      std::string out = dir.File("out-" + f.name);
      std::string said = scene.Save(scene.Find(root, 4, f.row), out);
      std::vector<std::uint8_t> expected;
      if (f.deleted) {
        dir.Must("icat fat.img " + Inode(dir, image, f.name, true) + " > expected");
        EXPECT_EQ(said, "Сохранено " + RussianBytes(ReadFileBytes(dir.File("expected")).size()) + " в " + out +
                            " (кластеры взяты подряд)");
      } else {
        dir.Must("LC_ALL=C.UTF-8 mcopy -n -i fat.img " + Quoted("::" + f.name) + " expected");
        EXPECT_EQ(said, "Сохранено " + RussianBytes(ReadFileBytes(dir.File("expected")).size()) + " в " + out);
      }
      EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(dir.File("expected")));
      EXPECT_FALSE(std::ifstream(out + ".part").good());
    }
    EXPECT_EQ(scene.h.disk.bytes, original);
  }
}

// A FAT16 image whose FRAG.BIN runs over clusters 3, 4 and then 8 to 13
// (istat's sectors say which), and the place of a cluster's FAT entry.
struct FragImage {
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 16, 40960, 2);
  std::vector<std::uint8_t> contents = PutFragmentedFile(dir, image, 1024);
  std::vector<std::int64_t> sectors = FileSectors(dir, image, "FRAG.BIN");
  std::string report = dir.Must("fsck.fat -v -n fat.img");
  std::int64_t fatByte = FsckNumber(report, "First FAT starts at byte");
  std::int64_t dataSector = FsckNumber(report, "Data area starts at byte", 1);
  std::int64_t rootSector = FsckNumber(report, "Root directory starts at byte", 1);

  // The file's k-th cluster (from 0).
  std::uint32_t Cluster(std::size_t k) const {
    return static_cast<std::uint32_t>((sectors[2 * k] - dataSector) / 2 + 2);
  }
  void SetEntry(std::uint32_t cluster, std::uint16_t value) const {
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(fatByte + 2 * cluster);
    char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    file.write(bytes, 2);
  }
};

TEST(FileSave, BrokenChainStopsWithThePartKept) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdel", "fls", "istat", "truncate");
  constexpr int kBackToFirst = -1;
  struct Case {
    const char* what;
    int secondEntry;  // the entry of the file's second cluster, which said its third
    std::string reason;
  };
  const Case cases[] = {{"freed", 0x0000, "цепочка дошла до свободного кластера"},
                        {"ended", 0xFFFF, "цепочка кластеров кончилась раньше размера"},
                        {"bad", 0xFFF7, "цепочка дошла до сбойного кластера"},
                        {"past the volume", 0xFFEF, "цепочка вышла за пределы тома"},
                        {"looped", kBackToFirst, "цепочка кластеров замкнулась в кольцо"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FragImage f;
    ASSERT_EQ(f.sectors.size(), 16u);
    ASSERT_NE(f.Cluster(2), f.Cluster(1) + 1) << "the file is not fragmented as the test needs";
    f.SetEntry(f.Cluster(1), static_cast<std::uint16_t>(c.secondEntry == kBackToFirst ? f.Cluster(0) : c.secondEntry));
    const std::vector<std::uint8_t> damaged = ReadFileBytes(f.image);
    SaveScene scene(f.image);
    std::string out = f.dir.File("frag.bin");
    std::string said = scene.Save(scene.Find(f.rootSector, 1, "\"FRAG    .BIN\""), out);
    EXPECT_EQ(said, "Сохранено 2048 байт из 8092 в " + out + ".part: " + c.reason);
    EXPECT_EQ(ReadFileBytes(out + ".part"), std::vector<std::uint8_t>(f.contents.begin(), f.contents.begin() + 2048));
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_EQ(scene.h.console.screen.bells, 1);
    EXPECT_EQ(scene.h.disk.bytes, damaged);
  }
}

TEST(FileSave, EscStopsALargeSave) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "truncate");
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 32, 140000, 1);
  std::vector<std::uint8_t> contents = PatternBytes(5 << 20, 21);
  PutFile(dir, image, "BIG.BIN", contents);
  SaveScene scene(image);
  auto at = scene.Find(RootSector(dir, image), 1, "\"BIG     .BIN\"");
  // Esc comes after a few of the save's large writes.
  scene.h.console.keyPressedAfterPolls = 3;
  scene.h.console.polls = 0;
  std::string out = dir.File("big.bin");
  std::string said = scene.Save(at, out, {kEsc});
  std::smatch m;
  ASSERT_TRUE(std::regex_match(said, m, std::regex("Сохранено (\\d+) (?:байт|байта) из 5242880 в " + out + "\\.part: прервано клавишей Esc")))
      << said;
  const std::size_t saved = std::stoul(m[1]);
  EXPECT_GT(saved, 0u);
  EXPECT_LT(saved, contents.size());
  EXPECT_EQ(ReadFileBytes(out + ".part"), std::vector<std::uint8_t>(contents.begin(), contents.begin() + static_cast<std::ptrdiff_t>(saved)));
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST(FileSave, AnExistingFileIsReplacedOnlyAfterY) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "truncate");
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 12, 4096, 1);
  std::vector<std::uint8_t> contents = PatternBytes(1500, 31);
  PutFile(dir, image, "NOTE.TXT", contents);
  const std::vector<std::uint8_t> before = {'o', 'l', 'd'};
  struct Case {
    KeyCode answer;
    bool replaced;
  };
  for (const Case& c : {Case{'Y', true}, Case{'y', true}, Case{'n', false}, Case{kEnter, false}}) {
    SCOPED_TRACE(c.answer);
    std::string out = dir.File("note.txt");
    dir.WriteFile("note.txt", before);
    SaveScene scene(image);
    std::string said = scene.Save(scene.Find(RootSector(dir, image), 1, "\"NOTE    .TXT\""), out, {c.answer});
    EXPECT_EQ(ReadFileBytes(out), c.replaced ? contents : before);
    EXPECT_EQ(said, c.replaced ? "Сохранено 1500 байт в " + out : "");
    EXPECT_FALSE(std::ifstream(out + ".part").good());
  }
}

// Enter takes the file's own name, in the folder glim2 runs in; "/" in a
// long name becomes "_", and the rename never goes through a link at
// NAME.part.
TEST(FileSave, EnterTakesTheFilesOwnName) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "truncate");
  TempDir dir;
  std::string image = MakeFatImage(dir, "fat.img", 16, 40960, 4);
  std::vector<std::uint8_t> contents = PatternBytes(5000, 41);
  dir.WriteFile("long", contents);
  dir.Must("LC_ALL=C.UTF-8 mcopy -i fat.img long '::Отчёт за 2024 год.docx'");
  PutFile(dir, image, "README", contents);
  struct BackHome {
    std::filesystem::path cwd = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(cwd); }
  } home;
  std::filesystem::current_path(dir.path);
  SaveScene scene(image);
  const std::int64_t root = RootSector(dir, image);
  EXPECT_EQ(scene.Save(scene.Find(root, 1, "Отчёт за 2024 год.docx"), ""), "Сохранено 5000 байт в Отчёт за 2024 год.docx");
  EXPECT_EQ(ReadFileBytes(dir.File("Отчёт за 2024 год.docx")), contents);
  EXPECT_EQ(scene.Save(scene.Find(root, 1, "\"README  .   \""), ""), "Сохранено 5000 байт в README");
  EXPECT_EQ(ReadFileBytes(dir.File("README")), contents);
  // A link planted at README.part is neither followed nor replaced.
  std::filesystem::remove(dir.File("README"));
  std::filesystem::create_symlink(dir.File("elsewhere"), dir.File("README.part"));
  EXPECT_EQ(scene.Save(scene.Find(root, 1, "\"README  .   \""), ""), "README.part: ссылка, запись через неё отказана");
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("README")));
}

// exFAT through the FUSE driver: every file saved compared with icat of its
// entry (the deleted ones too); a valid data length set below the data
// length by hand gives zeros past it.
TEST(FileSave, ExFatFilesAgreeWithIcat) {
  GLIM2_NEED_TOOLS("fls", "icat");
  TempDir dir;
  const std::string russian = "длинное русское имя файла, больше тридцати одного знака.dat";
  std::vector<ExFatStep> steps = {{ExFatStep::kWrite, "first.bin", PatternBytes(12288, 1)},
                                  {ExFatStep::kWrite, "second.bin", PatternBytes(12288, 2)},
                                  {ExFatStep::kRemove, "first.bin"},
                                  {ExFatStep::kWrite, "frag.bin", PatternBytes(30000, 3)},
                                  {ExFatStep::kWrite, "big.bin", PatternBytes(300000, 4)},
                                  {ExFatStep::kWrite, "small.txt", PatternBytes(12, 5)},
                                  {ExFatStep::kWrite, "empty", {}},
                                  {ExFatStep::kWrite, russian, PatternBytes(5000, 6)},
                                  {ExFatStep::kWrite, "valid.bin", PatternBytes(12000, 7)},
                                  {ExFatStep::kMkdir, "sub"},
                                  {ExFatStep::kWrite, "gone.txt", PatternBytes(9000, 8)},
                                  {ExFatStep::kWrite, "taken.txt", PatternBytes(9000, 9)},
                                  {ExFatStep::kRemove, "taken.txt"},
                                  // Its entries elsewhere: only the clusters freed are taken.
                                  {ExFatStep::kWrite, "sub/after.bin", PatternBytes(20000, 10)},
                                  {ExFatStep::kRemove, "gone.txt"}};
  if (std::string why = MakeExFatImage(dir, "exfat.img", 32, 4096, steps); !why.empty()) GTEST_SKIP() << why;
  const std::string image = dir.File("exfat.img");
  std::vector<std::uint8_t> bytes = ReadFileBytes(image);
  const ExFatBoot boot = ReadExFatBoot(bytes);
  std::vector<ExFatSet> root = ReadExFatDirectory(bytes, boot, boot.rootCluster);
  auto setOf = [&](const std::string& name, bool deleted) {
    auto it = std::find_if(root.begin(), root.end(), [&](const ExFatSet& s) {
      return s.name == name && s.type == (deleted ? 0x05 : 0x85);
    });
    EXPECT_NE(it, root.end()) << name;
    return it == root.end() ? ExFatSet{} : *it;
  };
  // valid.bin: 5000 bytes written of its 12000, as a driver that extends a file leaves it.
  const ExFatSet valid = setOf("valid.bin", false);
  for (int i = 0; i < 8; ++i) bytes[valid.byte + 32 + 8 + i] = static_cast<std::uint8_t>(std::uint64_t{5000} >> (8 * i));
  dir.WriteFile("exfat.img", bytes);
  EXPECT_TRUE(std::any_of(root.begin(), root.end(), [](const ExFatSet& s) { return s.noFatChain; }))
      << "no file without a FAT chain to save";

  struct File {
    std::string name;
    bool deleted;
    std::string note;  // after the count of bytes
  };
  const File files[] = {{"frag.bin", false, ""},  {"big.bin", false, ""},     {"small.txt", false, ""},
                        {"empty", false, ""},     {russian, false, ""},       {"valid.bin", false, ""},
                        {"gone.txt", true, " (кластеры взяты подряд)"},
                        {"taken.txt", true, " (кластеры взяты подряд); часть кластеров занята другими файлами"}};
  SaveScene scene(image);
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const ExFatSet set = setOf(f.name, f.deleted);
    std::string out = dir.File("out-" + std::to_string(&f - files));
    std::string row = (f.deleted ? "*\"" : " \"") + f.name.substr(0, 10);
    // A set that begins in a sector's last entries goes on in the next one.
    std::string said = scene.Save(scene.Find(static_cast<std::int64_t>(set.byte / 512), 2, row), out);
    std::vector<std::uint8_t> expected;
    if (f.name == "valid.bin") {
      expected = PatternBytes(12000, 7);
      std::fill(expected.begin() + 5000, expected.end(), 0);
    } else {
      dir.Must("icat exfat.img " + Inode(dir, image, f.name, f.deleted) + " > expected");
      expected = ReadFileBytes(dir.File("expected"));
    }
    // Where another file holds some of its clusters now, icat stops before
    // them; the save goes on for the size, so the two agree up to there.
    std::vector<std::uint8_t> got = ReadFileBytes(out);
    EXPECT_EQ(said, "Сохранено " + RussianBytes(set.dataLength) + " в " + out + f.note);
    EXPECT_EQ(got.size(), set.dataLength);
    if (f.name == "taken.txt") got.resize(std::min(got.size(), expected.size()));
    EXPECT_TRUE(got == expected) << "differ from byte "
                                 << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
  }
  EXPECT_EQ(scene.h.disk.bytes, bytes);
}

TEST(FileSave, AReadErrorStopsWithThePartKept) {
  GLIM2_NEED_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdel", "fls", "istat", "truncate");
  FragImage f;
  ASSERT_EQ(f.sectors.size(), 16u);
  SaveScene scene(f.image);
  // The first sector of the file's third cluster, where its second run begins.
  scene.h.disk.failRead.insert(f.sectors[4]);
  std::string out = f.dir.File("frag.bin");
  std::string said = scene.Save(scene.Find(f.rootSector, 1, "\"FRAG    .BIN\""), out);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(f.sectors[4]));
  EXPECT_EQ(said, "Сохранено 2048 байт из 8092 в " + out + ".part: ошибка чтения сектора " + hex);
  EXPECT_EQ(ReadFileBytes(out + ".part"), std::vector<std::uint8_t>(f.contents.begin(), f.contents.begin() + 2048));
  EXPECT_EQ(scene.h.console.screen.bells, 1);
}

TEST(FileSave, NamesOffered) {
  struct Case {
    std::u16string longName;
    std::string shown, host;  // UTF-8
  };
  const Case cases[] = {
      {u"DSC_0001 Отпуск.jpg", "DSC_0001 Отпуск.jpg", "DSC_0001 Отпуск.jpg"},
      {u"a/b\u0007c.txt", "a_b_c.txt", "a_b_c.txt"},
      {u"цена €5.txt", "цена ?5.txt", "цена €5.txt"},
      {u".", "_", "_"},
      {u"..", "__", "__"},
      {u"...", "...", "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::vector<std::uint16_t> units(c.longName.begin(), c.longName.end());
    SaveName name = SaveNameOfUtf16(units);
    EXPECT_EQ(StreamUtf8FromCp866(name.shown), c.shown);
    EXPECT_EQ(name.host, c.host);
  }
  EXPECT_EQ(SaveNameOfCp866(Cp866FromUtf8("ОТЧЁТ.DOC")).host, "ОТЧЁТ.DOC");
}

}  // namespace
}  // namespace glim2::test

namespace glim2::test {
namespace {

// An exFAT DataLength of 2^50 over 5000 bytes written (its ValidDataLength),
// saved into a small tmpfs (root only): what lies past the bytes written is a
// hole, so the copy takes no more room than they do, as du counts it.
TEST(FileSave, AnExFatLengthOf2To50StaysSparse) {
  GLIM2_NEED_TOOLS("du");
  TempDir dir;
  SmallTmpfs small(dir, "1M");
  if (small.path.empty()) GTEST_SKIP() << small.why;
  const std::vector<std::uint8_t> written = PatternBytes(5000, 17);
  if (std::string why = MakeExFatImage(dir, "exfat.img", 8, 4096, {{ExFatStep::kWrite, "huge.bin", written}});
      !why.empty())
    GTEST_SKIP() << why;
  std::vector<std::uint8_t> bytes = ReadFileBytes(dir.File("exfat.img"));
  const ExFatBoot boot = ReadExFatBoot(bytes);
  std::vector<ExFatSet> root = ReadExFatDirectory(bytes, boot, boot.rootCluster);
  auto huge = std::find_if(root.begin(), root.end(), [](const ExFatSet& s) { return s.name == "huge.bin"; });
  ASSERT_NE(huge, root.end());
  constexpr std::uint64_t kLength = std::uint64_t{1} << 50;
  for (int i = 0; i < 8; ++i) bytes[huge->byte + 32 + 24 + i] = static_cast<std::uint8_t>(kLength >> (8 * i));
  dir.WriteFile("exfat.img", bytes);
  SaveScene scene(dir.File("exfat.img"));
  const std::string out = small.path + "/huge.bin";
  EXPECT_EQ(scene.Save(scene.Find(static_cast<std::int64_t>(huge->byte / 512), 2, " \"huge.bin"), out),
            "Сохранено " + RussianBytes(kLength) + " в " + out);
  EXPECT_EQ(std::filesystem::file_size(out), kLength);
  EXPECT_LE(AllocatedBytes(dir, out), 8192u) << "5000 bytes, in pages of 4096";
  std::ifstream in(out, std::ios::binary);
  std::vector<char> head(written.size());
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), written.begin(), [](char a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a) == b;
  }));
  EXPECT_EQ(scene.h.disk.bytes, bytes);
}

}  // namespace
}  // namespace glim2::test
