/*
 * Builds ext images with the e2fsprogs command-line tools and reads them back through dumpe2fs and
 * debugfs, so that tests have figures from outside the program to compare with. One source tree
 * per temporary folder feeds the images formatted there, which are then punched, indexed, given a
 * deleted file and checked, in that order. Folders written by the kernel itself can be added
 * afterwards through a loop mount.
 */
#include "support/ext_images.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

namespace glim2::test {
namespace {

void MakeTree(const TempDir& dir) {
  if (dir.Run("test -d tree").status == 0) return;
  dir.Must("mkdir -p tree/many && printf 'hello\\n' > tree/small.txt && printf 'gone\\n' > tree/deleted.txt");
  dir.WriteFile("tree/large.bin", PatternBytes(3000000, 3));
  dir.WriteFile("tree/frag.bin", PatternBytes(409600, 9));
  dir.Must("printf 'abc' > 'tree/Привет мир.txt'");
  // Without conv=notrunc dd would cut the 10 MiB file right after the byte it writes.
  dir.Must("truncate -s 10M tree/holes.bin && printf x | dd of=tree/holes.bin bs=1 seek=5000000 conv=notrunc status=none");
  // 400 entries of 16 bytes take 6400 bytes, more than one 4096-byte directory block.
  dir.Must("for i in $(seq 1 400); do echo $i > tree/many/file_$i; done");
}

}  // namespace

std::string MakeExtImage(const TempDir& dir, const std::string& name, const std::string& options,
                         const std::string& size) {
  MakeTree(dir);
  dir.Must("truncate -s " + size + " " + name);
  dir.Must("mke2fs -q -F " + options + " -E lazy_itable_init=1,lazy_journal_init=1 -d tree " + name);
  // Punched blocks 1, 3 ... 59 of frag.bin leave 31 extents, past the four i_block holds.
  dir.Must("for i in $(seq 1 2 59); do echo \"punch frag.bin $i $i\"; done > punch.cmd && "
           "debugfs -w -f punch.cmd " + name + " >/dev/null 2>&1");
  // mke2fs -d and debugfs link names one after another; e2fsck -D indexes
  // the directories that dir_index wants indexed. Its status 1 says it did.
  ToolRun index = dir.Run("e2fsck -fyD " + name);
  EXPECT_LE(index.status, 1) << index.output;
  // Removed after the indexing, which would compact its entry away.
  dir.Must("debugfs -w -R 'rm deleted.txt' " + name + " >/dev/null 2>&1");
  dir.Must("e2fsck -fn " + name);
  return dir.File(name);
}

// Returns "" on success, else the reason the folders could not be added. `under` is a folder
// inside the volume.
std::string AddKernelInlineFolders(const TempDir& dir, const std::string& image, const std::string& under) {
  if (std::string missing = MissingTool({"losetup", "mount", "umount"}); !missing.empty())
    return missing + " is not installed";
  if (geteuid() != 0) return "a loop mount needs root";
  Mounted m{dir, {}};
  ToolRun loop = dir.Run("losetup -f --show '" + image + "'");
  if (loop.status != 0) return "losetup could not attach the image: " + loop.output;
  m.device = loop.output.substr(0, loop.output.find('\n'));
  dir.Must("mkdir -p mnt");
  // noinit_itable: the kernel would otherwise zero every lazily made inode table in the image.
  ToolRun mount = dir.Run("mount -t ext4 -o noinit_itable " + m.device + " mnt");
  if (mount.status != 0) return "the kernel did not mount the image: " + mount.output;
  m.mounted = true;
  // With inline_data, the two 12-byte entries of tiny fit in the 60 bytes of i_block; the four of
  // wide need 76 and run past it.
  dir.Must("cd 'mnt/" + under + "' && mkdir tiny wide && echo a > tiny/a && echo b > tiny/bb && " +
           "for n in alpha_one beta_two delta_four; do echo $n > wide/$n; done && " +
           "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf 'line %04d\\n' $i; done > wide/gamma_three && sync");
  dir.Must("umount mnt");
  m.mounted = false;
  return "";
}

std::map<std::string, std::string> Dumpe2fsHeader(const TempDir& dir, const std::string& image) {
  std::map<std::string, std::string> values;
  std::istringstream lines(dir.Must("dumpe2fs -h '" + image + "' 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first colon only, so a value such as a time of day keeps its own.
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto start = line.find_first_not_of(" \t", colon + 1);
    values[line.substr(0, colon)] = start == std::string::npos ? "" : line.substr(start);
  }
  return values;
}

// The request goes to the shell in single quotes, so it must not contain one.
std::string Debugfs(const TempDir& dir, const std::string& image, const std::string& request) {
  return dir.Must("debugfs -R '" + request + "' '" + image + "' 2>/dev/null");
}

}  // namespace glim2::test
