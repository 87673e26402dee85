// Files out of an ext volume made by mke2fs and debugfs, saved into a small
// tmpfs (root only): a file whose size is a lie (1 PiB, one block) stays
// sparse, taking no more than its source does as du counts it; a save whose
// data does not fit asks first, and a disk that fills removes what it left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "editor/startup.h"
#include "editor/tools/file_save.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_inode.h"
#include "fs/ext_superblock.h"
#include "support/russian_bytes.h"
#include "support/small_tmpfs.h"

namespace glim2::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kPebibyte = std::uint64_t{1} << 50;

// ext.img: lie.bin, one block of data and a size of 1 PiB; big.bin, 2 MiB of data.
struct ExtScene {
  TempDir dir;
  std::string image = dir.File("ext.img");
  std::string skip;
  std::vector<std::uint8_t> block = PatternBytes(4096, 5);
  std::vector<std::uint8_t> big = PatternBytes(2 << 20, 6);

  ExtScene() {
    if (std::string missing = MissingTool({"mke2fs", "debugfs", "du", "stat"}); !missing.empty()) {
      skip = missing + " is missing";
      return;
    }
    dir.WriteFile("block", block);
    dir.WriteFile("big", big);
    dir.Must("truncate -s 8M ext.img && mke2fs -q -F -t ext4 ext.img");
    Debugfs("write block lie.bin");
    Debugfs("sif lie.bin size " + std::to_string(kPebibyte));
    Debugfs("write big big.bin");
  }
  std::string Debugfs(const std::string& request) const {
    return dir.Must("debugfs -w -R '" + request + "' ext.img 2>/dev/null");
  }
  // debugfs's figure after `label` in its stat of `name`.
  std::uint64_t Stat(const std::string& name, const std::string& label) const {
    std::smatch m;
    std::string text = Debugfs("stat " + name);
    EXPECT_TRUE(std::regex_search(text, m, std::regex(label + ":\\s*(\\d+)"))) << text;
    return m.empty() ? 0 : std::stoull(m[1]);
  }
};

// The program on the image, read-only, a file's extents and the keys of its save.
struct Saving {
  explicit Saving(const ExtScene& scene) : disk(scene.image, true), program(console, disk) {
    std::ostringstream out;
    EXPECT_EQ(StartDrive(program, out), 0);
    std::vector<std::uint8_t> bytes(1024);
    EXPECT_EQ(disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
    volume = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
  }
  // F2's question answered with `target`, then `keys`; what it said.
  std::string Save(const ExtScene& scene, const std::string& name, const std::string& target,
                   std::initializer_list<KeyCode> keys = {}) {
    const ExtInode inode = ReadExtInode(disk, volume, static_cast<std::uint32_t>(scene.Stat(name, "Inode")));
    std::unique_ptr<ExtentSource> extents = ReadExtFileExtents(disk, volume, inode);
    console.Line(target);
    for (KeyCode key : keys) console.Press(key);
    return StreamUtf8FromCp866(SaveFile(program, SaveNameOfUtf8(name), *extents));
  }
  ScriptedConsole console;
  PosixDisk disk;
  Program program;
  ExtVolume volume;
};

TEST(FileSaveRoom, ALyingSizeStaysSparse) {
  ExtScene scene;
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  SmallTmpfs small(scene.dir, "1M");
  if (small.path.empty()) GTEST_SKIP() << small.why;
  ASSERT_EQ(scene.Stat("lie.bin", "Size"), kPebibyte);
  Saving saving(scene);
  const std::string out = small.path + "/lie.bin";
  EXPECT_EQ(saving.Save(scene, "lie.bin", out), "Сохранено " + RussianBytes(kPebibyte) + " в " + out);
  EXPECT_EQ(fs::file_size(out), kPebibyte);
  EXPECT_LE(AllocatedBytes(scene.dir, out), scene.Stat("lie.bin", "Blockcount") * 512) << "du of the copy";
  std::vector<std::uint8_t> first(4096);
  FILE* file = std::fopen(out.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fread(first.data(), 1, first.size(), file), first.size());
  std::fclose(file);
  EXPECT_EQ(first, scene.block);
  EXPECT_EQ(saving.console.screen.bells, 0) << "no question: the data fits";
}

// 2 MiB of data into 1 MiB: "n" saves nothing; "Y" fills the disk, which is
// said, and the part is gone.
TEST(FileSaveRoom, AFileLargerThanTheFreeSpaceIsAskedAboutAndAFullDiskTold) {
  ExtScene scene;
  if (!scene.skip.empty()) GTEST_SKIP() << scene.skip;
  SmallTmpfs small(scene.dir, "1M");
  if (small.path.empty()) GTEST_SKIP() << small.why;
  const std::string out = small.path + "/big.bin";
  const std::string question = "Файл 2097152 байта больше свободного места (" +
                               RussianBytes(AvailableBytes(scene.dir, small.path)) + "). Сохранить? [N]:";
  struct Case {
    KeyCode answer;
    std::string said;
  };
  for (const Case& c : {Case{'n', ""}, Case{kEnter, ""}, Case{'Y', ": на диске нет места"}}) {
    SCOPED_TRACE(c.answer);
    Saving saving(scene);
    std::string said = saving.Save(scene, "big.bin", out, {c.answer});
    ASSERT_FALSE(saving.console.seen.empty());
    EXPECT_EQ(saving.console.seen.back().RowUtf8(24).find(question), 1u) << saving.console.seen.back().RowUtf8(24);
    if (c.said.empty()) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(saving.console.screen.bells, 1) << "the question's";
    } else {
      EXPECT_TRUE(std::regex_match(said, std::regex("Сохранено \\d+ (?:байт|байта) из 2097152" + c.said))) << said;
      EXPECT_EQ(saving.console.screen.bells, 2) << "the question's and the failure's";
    }
    EXPECT_TRUE(fs::is_empty(small.path)) << "neither the file nor a part is left";
  }
}

}  // namespace
}  // namespace glim2::test
