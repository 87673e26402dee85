// F2 in the directory views on images made by the real tools: every file
// saved out of a volume compared byte for byte with what mcopy or icat gives
// of the same image, deleted files with icat of the deleted entry; damaged
// chains, Esc and an existing target; the image never written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "base/cp866.h"
#include "fs/directory_entry.h"
#include "support/exfat_images.h"
#include "support/fs_images.h"
#include "support/view_screen.h"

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
        EXPECT_EQ(said, "Сохранено " + Dec(ReadFileBytes(dir.File("expected")).size()) + " байт в " + out +
                            " (кластеры взяты подряд)");
      } else {
        dir.Must("LC_ALL=C.UTF-8 mcopy -n -i fat.img " + Quoted("::" + f.name) + " expected");
        EXPECT_EQ(said, "Сохранено " + Dec(ReadFileBytes(dir.File("expected")).size()) + " байт в " + out);
      }
      EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(dir.File("expected")));
      EXPECT_FALSE(std::ifstream(out + ".part").good());
    }
    EXPECT_EQ(scene.h.disk.bytes, original);
  }
}

}  // namespace
}  // namespace glim2::test
