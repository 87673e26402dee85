// Disk images made at test time by the real tools (sfdisk, mkfs.fat, mkntfs,
// mtools), and the reports of independent tools (minfo, fsck.fat, fsstat,
// istat, sfdisk) to check the views against. Every command runs in a temp
// directory of its own; a test calls MissingTool first and skips when needed.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"

namespace glim2::test {

// The first of the commands that is not on PATH, or "" when all are there.
std::string MissingTool(std::initializer_list<const char*> commands);

// Skips the test, saying which tool is missing, unless all are there.
#define GLIM2_NEED_TOOLS(...)                                             \
  if (std::string missing = MissingTool({__VA_ARGS__}); !missing.empty()) \
  GTEST_SKIP() << missing << " is not installed (scripts/lib/packages.sh installs it)"

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// A temporary directory, removed with everything in it at the end of the scope.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  // Runs a shell command line with this directory as its working directory.
  ToolRun Run(const std::string& command) const;
  // Like Run, but a failure is a test failure (with the tool's output).
  std::string Must(const std::string& command) const;
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

  std::string path;
};

// A loop device and a mount on "mnt" in `dir`, undone in reverse on every
// way out: the device once attached, the mount once made.
struct Mounted {
  const TempDir& dir;
  std::string device;
  bool mounted = false;
  ~Mounted();
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
// Bytes a file can be recognised by: byte i is (i * 7 + seed) mod 251.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed);

// An empty image of `sectors` sectors made by mkfs.fat -F `fatBits` -s `sectorsPerCluster`.
std::string MakeFatImage(const TempDir& dir, const std::string& name, int fatBits, std::int64_t sectors,
                         int sectorsPerCluster, const std::string& extra = "");
// Copies a file into the image's root directory with mcopy.
void PutFile(const TempDir& dir, const std::string& image, const std::string& dosName,
             const std::vector<std::uint8_t>& contents);
// FRAG.BIN, of 2 clusters and then 6 more after a hole: A.BIN and C.BIN stand
// around a deleted B.BIN whose clusters FRAG.BIN takes first (FAT12/16/32).
std::vector<std::uint8_t> PutFragmentedFile(const TempDir& dir, const std::string& image, int clusterBytes);

// An 80 MiB image with a partition table: 1 FAT16 (type 06h), 2 extended,
// 5 FAT16 (type 0Eh) and 6 FAT32 (type 0Bh) inside it, each formatted.
std::string MakePartitionedImage(const TempDir& dir);

struct Partition {
  int number;
  std::int64_t start;
  std::int64_t size;
  int type;
};
// sfdisk --dump of the image.
std::vector<Partition> SfdiskPartitions(const TempDir& dir, const std::string& image);

// minfo's boot sector report as key -> value ("sector size" -> "512 bytes").
std::map<std::string, std::string> MinfoReport(const TempDir& dir, const std::string& image);
// The number in a line of fsck.fat -v -n that contains `phrase`, at `which`
// (0 the first number of the line, 1 the second ...).
std::int64_t FsckNumber(const std::string& report, const std::string& phrase, int which = 0);
// fsstat's value after "key: ".
std::string FsstatValue(const std::string& report, const std::string& key);
// The sectors istat lists for the file named `name` (found with fls).
std::vector<std::int64_t> FileSectors(const TempDir& dir, const std::string& image, const std::string& name);

// The whole image as the drive of the harness.
void LoadImage(Harness& harness, const std::string& image);

}  // namespace glim2::test
