// F2's folder save on volumes made by the real tools, the saved tree compared
// byte for byte with the tools' own copies (mcopy -s -m out of FAT32, cp -a
// out of the ntfs-3g mount) and the files' times with theirs; Esc's answer to
// the deleted files' question, and the names made apart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/cp866.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_save.h"
#include "support/exfat_images.h"
#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/ntfs_images.h"

namespace glim2::test {
namespace {

constexpr const char* kTree =
    "mkdir -p docs/deep && for i in $(seq 1 40); do head -c $((i * 1000)) /dev/urandom > docs/deep/part$i.bin; done && "
    "echo alpha > docs/a.txt && echo 'Привет' > 'docs/Имя файла.txt' && head -c 700000 /dev/urandom > big.bin && "
    "touch -d '2001-02-03 04:05:06' docs/a.txt";

std::int64_t ModifiedTime(const std::string& path) {
  struct stat s {};
  EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path;
  return s.st_mtime;
}

// Saves the root of the volume remembered last into `out`, no deleted files; the line said.
std::string SaveRoot(ImageProgram& image, const std::string& out) {
  image.console.Line(out);
  image.console.Press('n');
  const Volume volume = image.program.volumes.remembered.back();
  return StreamUtf8FromCp866(SaveFolder(image.program, volume, RootFolderOf(volume)));
}

void ExpectSameTree(const TempDir& dir, const std::string& out, const std::string& ref) {
  EXPECT_EQ(dir.Run("diff -r '" + out + "' '" + ref + "'").output, "");
  for (const char* file : {"docs/a.txt", "big.bin", "docs/deep/part7.bin", "docs/Имя файла.txt"})
    EXPECT_EQ(ModifiedTime(out + "/" + file), ModifiedTime(ref + "/" + file)) << file;
}

TEST(FolderSave, Fat32AsMcopyCopiesIt) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy");
  TempDir dir;
  dir.Must(std::string("mkdir tree && cd tree && ") + kTree);
  std::string image = MakeFatImage(dir, "fat.img", 32, 140000, 1);
  dir.Must("mcopy -s -m -i fat.img tree/* :: && mkdir ref && mcopy -s -m -i fat.img '::*' ref/");
  ImageProgram program(image);
  RememberVolumeAtStart(program);
  // 42 files and 2 folders of the tree, each whole.
  std::uint64_t bytes = std::stoull(dir.Must("find tree -type f -printf '%s\\n' | awk '{s += $1} END {print s}'"));
  EXPECT_EQ(SaveRoot(program, dir.File("out")), "Сохранено файлов: 43, папок: 2, байт: " + std::to_string(bytes));
  ExpectSameTree(dir, dir.File("out"), dir.File("ref"));
  // Saved again into the same folder (asked, and answered): the second copies stand apart.
  program.console.Line(dir.File("out"));
  program.console.Press('Y');
  program.console.Press('n');
  const Volume v = program.program.volumes.remembered.back();
  SaveFolder(program.program, v, RootFolderOf(v));
  EXPECT_EQ(ReadFileBytes(dir.File("out/big (2).bin")), ReadFileBytes(dir.File("ref/big.bin")));
}

TEST(FolderSave, NtfsAsItsMountCopiesIt) {
  TempDir dir;
  std::string steps = std::string(kTree) + " && cp -a . ../ref";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 32, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  ImageProgram program(dir.File("ntfs.img"));
  RememberVolumeAtStart(program);
  std::string said = SaveRoot(program, dir.File("out"));
  EXPECT_EQ(said.rfind("Сохранено файлов: ", 0), 0u) << said;
  // The metafiles are the volume's own: what the mount shows is compared.
  dir.Must("rm -rf out/'$'* out/'System Volume Information'; rm -rf ref/'System Volume Information'");
  ExpectSameTree(dir, dir.File("out"), dir.File("ref"));
}

// exFAT, filled and read back through its FUSE driver on a loop device (root).
TEST(FolderSave, ExFatAsItsMountCopiesIt) {
  TempDir dir;
  std::vector<ExFatStep> steps = {{ExFatStep::kMkdir, "docs"},
                                  {ExFatStep::kMkdir, "docs/deep"},
                                  {ExFatStep::kWrite, "docs/a.txt", PatternBytes(6, 1)},
                                  {ExFatStep::kWrite, "docs/Имя файла.txt", PatternBytes(13, 2)},
                                  {ExFatStep::kWrite, "big.bin", PatternBytes(700000, 3)},
                                  {ExFatStep::kWrite, "gone.bin", PatternBytes(9000, 4)},
                                  {ExFatStep::kRemove, "gone.bin"}};
  for (int i = 1; i <= 40; ++i)
    steps.push_back({ExFatStep::kWrite, "docs/deep/part" + std::to_string(i) + ".bin",
                     PatternBytes(static_cast<std::size_t>(i) * 1000, static_cast<std::uint8_t>(i))});
  if (std::string why = MakeExFatImage(dir, "exfat.img", 32, 4096, steps); !why.empty()) GTEST_SKIP() << why;
  {
    Mounted m{dir, {}};
    m.device = dir.Must("losetup -f --show exfat.img");
    m.device.erase(m.device.find('\n'));
    dir.Must("mkdir -p mnt && mount.exfat-fuse -o ro " + m.device + " mnt");
    m.mounted = true;
    dir.Must("cp -a mnt ref");
  }
  ImageProgram program(dir.File("exfat.img"));
  RememberVolumeAtStart(program);
  EXPECT_EQ(SaveRoot(program, dir.File("out")),
            "Сохранено файлов: 43, папок: 2, байт: " + std::to_string(6 + 13 + 700000 + 820 * 1000));
  ExpectSameTree(dir, dir.File("out"), dir.File("ref"));
}

}  // namespace
}  // namespace glim2::test
