// Shift-F6 on an ext4 volume made by mke2fs -d, inside a larger image: for
// blocks drawn from every part of the volume, the owner named against
// debugfs (icheck, then ncheck for the path) and the free blocks against
// dumpe2fs; the structures against dumpe2fs's layout; a sector past the
// volume; Esc while the map is made; a write that drops the map.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/tools/sector_owners.h"
#include "fs/ext_superblock.h"
#include "fs/ntfs_volume.h"
#include "support/ext_images.h"
#include "support/fs_images.h"
#include "support/image_program.h"
#include "support/ntfs_images.h"

namespace glim2::test {
namespace {

constexpr std::int64_t kVolumeBlocks = 8192;  // of 1024 bytes; the image has 1 MiB more

struct OwnerVolume : ::testing::Test {
  void SetUp() override {
    GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dumpe2fs");
    dir.Must("mkdir -p tree/sub && for i in $(seq 1 60); do head -c $((i * 700)) /dev/urandom >tree/sub/f$i; done");
    dir.Must("head -c 200000 /dev/urandom >tree/big.bin && ln tree/big.bin tree/hard.bin");
    dir.Must("mke2fs -q -F -t ext4 -b 1024 -d tree vol.img " + std::to_string(kVolumeBlocks) + " 2>/dev/null");
    dir.Must("truncate -s 9M vol.img");
    image = std::make_unique<ImageProgram>(dir.File("vol.img"));
    std::vector<std::uint8_t> bytes(1024);
    ASSERT_EQ(image->disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
    ExtVolume volume = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
    Remember(image->program.volumes, {volume.firstSector, volume.lastSector, volume});
  }
  std::string Ask(SectorNumber sector) {
    image->program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image->program));
  }

  TempDir dir;
  std::unique_ptr<ImageProgram> image;
};

// dumpe2fs's "Free blocks: a-b, c" of every group, as a set of blocks.
std::vector<bool> FreeBlocks(const std::string& dump) {
  std::vector<bool> free(kVolumeBlocks, false);
  std::regex line(R"(\n\s+Free blocks: ([^\n]*))");
  for (auto m = std::sregex_iterator(dump.begin(), dump.end(), line); m != std::sregex_iterator(); ++m) {
    std::istringstream ranges((*m)[1].str());
    for (std::string range; std::getline(ranges, range, ',');) {
      if (range.find_first_of("0123456789") == std::string::npos) continue;
      std::int64_t a = std::stoll(range), b = a;
      if (auto dash = range.find('-'); dash != std::string::npos) b = std::stoll(range.substr(dash + 1));
      for (std::int64_t x = a; x <= b && x < kVolumeBlocks; ++x) free[static_cast<std::size_t>(x)] = true;
    }
  }
  return free;
}

TEST_F(OwnerVolume, AnswersAsDebugfsAndDumpe2fs) {
  std::vector<bool> free = FreeBlocks(dir.Must("dumpe2fs vol.img 2>/dev/null"));
  std::string blocks;
  for (std::int64_t b = 1; b < kVolumeBlocks; b += 37) blocks += " " + std::to_string(b);
  std::istringstream icheck(Debugfs(dir, dir.File("vol.img"), "icheck" + blocks));
  std::map<std::string, std::string> paths;  // inode -> path
  std::istringstream ncheck(Debugfs(dir, dir.File("vol.img"),
                                    "ncheck -c 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 "
                                    "27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 "
                                    "46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 "
                                    "66 67 68 69 70 71 72 73 74 75"));
  for (std::string line; std::getline(ncheck, line);) {
    std::smatch m;
    // ncheck names a file of the root "//name".
    if (std::regex_match(line, m, std::regex(R"((\d+)\s+/?(/\S+).*)")) && !paths.count(m[1])) paths[m[1]] = m[2];
  }
  int files = 0, freeSeen = 0, structures = 0;
  for (std::string line; std::getline(icheck, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"((\d+)\s+(.*))"))) continue;
    std::int64_t block = std::stoll(m[1]);
    std::string said = Ask(block * 2), owner = m[2];
    SCOPED_TRACE(line + " -> " + said);
    if (owner == "2") {
      EXPECT_NE(said.find(": файл /, байты "), std::string::npos);
    } else if (owner == "8") {
      EXPECT_NE(said.find(": журнал"), std::string::npos);
    } else if (owner == "7") {
      EXPECT_NE(said.find(": резерв дескрипторов групп"), std::string::npos);
    } else if (owner != "<block not found>") {
      ASSERT_TRUE(paths.count(owner)) << owner;
      // big.bin and hard.bin are one inode: the first name and one more.
      bool hard = paths[owner] == "/big.bin" || paths[owner] == "/hard.bin";
      EXPECT_NE(said.find(hard ? ": файл /big.bin" : ": файл " + paths[owner] + ", байты "), std::string::npos);
      if (hard) {
        EXPECT_NE(said.find(" и ещё 1"), std::string::npos);
      }
      ++files;
    } else if (free[static_cast<std::size_t>(block)]) {
      EXPECT_NE(said.find(": свободен"), std::string::npos);
      ++freeSeen;
    } else {
      // Neither a file's nor free: one of the structures dumpe2fs lays out.
      EXPECT_EQ(said.find("свободен"), std::string::npos);
      EXPECT_EQ(said.find("файл"), std::string::npos);
      ++structures;
    }
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(freeSeen, 0);
  EXPECT_GT(structures, 0);
  EXPECT_NE(Ask(2).find(": суперблок"), std::string::npos);
  EXPECT_NE(Ask(kVolumeBlocks * 2 + 10).find(": вне томов"), std::string::npos);
}

TEST_F(OwnerVolume, EscLeavesNoMapAndAWriteDropsIt) {
  image->console.keyPressedAfterPolls = 0;
  image->console.Press(kEsc);
  EXPECT_EQ(Ask(2), "");
  EXPECT_TRUE(image->program.walks.owners.empty());
  EXPECT_NE(Ask(2).find("суперблок"), std::string::npos);
  EXPECT_EQ(image->program.walks.owners.size(), 1u);
  // The sector written back as it is: the volume's map is dropped all the same.
  ASSERT_EQ(ReadSector(image->program, 100, false), kStatusOk);
  WriteSector(image->program, 100);
  EXPECT_TRUE(image->program.walks.owners.empty());
}

// meta_bg keeps each meta group's descriptor block in its first, second and
// last group, and nothing after the other superblock copies: the blocks
// dumpe2fs lays out as descriptors are said so, and those it lists free
// after a copy of the superblock are free.
TEST(OwnerExtMetaBg, DescriptorsWhereDumpe2fsLaysThemOut) {
  GLIM2_NEED_TOOLS("mke2fs", "dumpe2fs");
  TempDir dir;
  dir.Must("mke2fs -q -F -t ext4 -b 1024 -g 512 -N 2048 -O meta_bg,^resize_inode vol.img 32M 2>/dev/null");
  ImageProgram image(dir.File("vol.img"));
  std::vector<std::uint8_t> bytes(1024);
  ASSERT_EQ(image.disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
  const ExtVolume volume = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
  Remember(image.program.volumes, {volume.firstSector, volume.lastSector, volume});
  const std::string dump = dir.Must("dumpe2fs vol.img 2>/dev/null");
  auto ask = [&](std::int64_t block) {
    image.program.viewer.currentSector = block * 2;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };
  int descriptors = 0, freeAfterCopies = 0;
  std::regex at(R"(Group (\d+): .*\n.*Group descriptor at (\d+))");
  for (auto m = std::sregex_iterator(dump.begin(), dump.end(), at); m != std::sregex_iterator(); ++m, ++descriptors) {
    const std::string said = ask(std::stoll((*m)[2]));
    EXPECT_NE(said.find("дескриптор"), std::string::npos) << said;
    EXPECT_EQ(said.find(" и ещё"), std::string::npos) << said;
  }
  std::regex copy(R"(Backup superblock at (\d+)(?:, Group descriptor at \d+)?\n(?:.*\n)*?\s+Free blocks: (\d+))");
  for (auto m = std::sregex_iterator(dump.begin(), dump.end(), copy); m != std::sregex_iterator(); ++m) {
    const std::int64_t next = std::stoll((*m)[1]) + 1;
    if (std::stoll((*m)[2]) != next) continue;
    EXPECT_NE(ask(next).find(": свободен"), std::string::npos) << next;
    ++freeAfterCopies;
  }
  EXPECT_GT(descriptors, 6);
  EXPECT_GT(freeAfterCopies, 0);
}

// NTFS made by mkntfs and filled through ntfs-3g: clusters drawn across the
// volume, each answer against ifind -d and ffind (a file's path, $MFT's
// records, free clusters).
TEST(OwnerNtfs, AnswersAsIfindAndFfind) {
  GLIM2_NEED_TOOLS("ifind", "ffind");
  TempDir dir;
  std::string steps =
      "mkdir many && for i in $(seq 1 300); do head -c $((i * 97)) /dev/urandom > many/f$i; done && "
      "head -c 3000000 /dev/urandom > big.bin && ln big.bin hard.bin && rm many/f7";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 32, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  ImageProgram image(dir.File("ntfs.img"));
  const NtfsGeometry g = std::get<NtfsGeometry>(RememberVolumeAtStart(image).geometry);
  int files = 0, records = 0, free = 0;
  for (std::uint64_t cluster = 1; cluster < g.clusterCount; cluster += 97) {
    image.program.viewer.currentSector = static_cast<SectorNumber>(cluster * 8 + 3);
    std::string said = StreamUtf8FromCp866(AskSectorOwner(image.program));
    std::string inode = dir.Must("ifind -d " + std::to_string(cluster) + " ntfs.img");
    inode = inode.substr(0, inode.find_first_of("-\n"));
    SCOPED_TRACE(std::to_string(cluster) + ": " + inode + " -> " + said);
    if (inode.find("not found") != std::string::npos || inode.find("Inode") != std::string::npos) {
      EXPECT_EQ(said.find("файл"), std::string::npos);
      free += said.find(": свободен") != std::string::npos;
    } else if (inode == "0") {
      EXPECT_NE(said.find(": $MFT запись "), std::string::npos);
      ++records;
    } else {
      // ffind names a file of the root "//name"; a stream's clusters are the file's to it.
      std::string path = dir.Must("ffind ntfs.img " + inode);
      path = path.substr(path.rfind('/', path.find_first_not_of('/')),
                         path.find('\n') - path.rfind('/', path.find_first_not_of('/')));
      if (path == "/big.bin" || path == "/hard.bin") {
        EXPECT_NE(said.find(" и ещё 1"), std::string::npos);
        path = "/big.bin";
      }
      EXPECT_NE(said.find(": файл " + path), std::string::npos) << path;
      ++files;
    }
  }
  // The first records of $MFT, where the boot sector places it (as ntfsinfo and ifind place record 0).
  for (std::uint64_t record : {0, 5}) {
    image.program.viewer.currentSector = static_cast<SectorNumber>(g.mftCluster * 8 + record * 2);
    EXPECT_EQ(StreamUtf8FromCp866(AskSectorOwner(image.program)).find(": $MFT запись " + std::to_string(record)) !=
                  std::string::npos,
              true)
        << record;
    ++records;
  }
  EXPECT_EQ(dir.Must("ifind -d " + std::to_string(g.mftCluster) + " ntfs.img").substr(0, 2), "0-");
  EXPECT_GT(files, 0);
  EXPECT_GT(free, 0);
}

// FAT12/16 and FAT32: the root folder region and every sector of a file
// where fsstat and istat put them, the root region named once.
TEST(OwnerFat, AnswersAsFsstatAndIstat) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "fsstat", "istat", "ifind");
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    TempDir dir;
    const std::string image = MakeFatImage(dir, "fat.img", bits, bits == 16 ? 20000 : 70000, 1);
    PutFile(dir, image, "A.BIN", PatternBytes(3000, 5));
    ImageProgram program(image);
    RememberVolumeAtStart(program);
    auto ask = [&](SectorNumber sector) {
      program.program.viewer.currentSector = sector;
      return StreamUtf8FromCp866(AskSectorOwner(program.program));
    };
    const std::string stat = dir.Run("fsstat " + image).output;
    std::smatch m;
    if (bits == 16) {
      ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(\*\* Root Directory: (\d+) - (\d+))")));
      for (SectorNumber s : {std::stoll(m[1]), std::stoll(m[2])})
        EXPECT_EQ(ask(s), "Сектор " + SectorHexIn(program.program.drive.totalSectors, s) + ": корневой каталог");
    }
    std::string inode = dir.Run("ifind -n /A.BIN " + image).output;
    inode = inode.substr(0, inode.find('\n'));
    const std::string istat = dir.Run("istat " + image + " " + inode).output;
    ASSERT_NE(istat.find("Sectors:"), std::string::npos) << istat;
    std::istringstream sectors(istat.substr(istat.find("Sectors:") + 8));
    std::int64_t byte = 0;
    for (std::int64_t s; sectors >> s && s != 0 && byte < 3000; byte += 512)
      EXPECT_NE(ask(s).find(": файл /A.BIN, байты " + std::to_string(byte) + "-"), std::string::npos) << ask(s);
    EXPECT_EQ(byte, 3072);
  }
}

}  // namespace
}  // namespace glim2::test
