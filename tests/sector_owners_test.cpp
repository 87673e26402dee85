// Shift-F6 on an ext4 volume made by mke2fs -d, inside a larger image: for
// blocks drawn from every part of the volume, the owner named against
// debugfs (icheck, then ncheck for the path) and the free blocks against
// dumpe2fs; the structures against dumpe2fs's layout; a sector past the
// volume; the first answer without the map; a write that drops the map.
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
#include "support/exfat_images.h"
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
  // A free block marked in use in its bitmap, which no inode holds.
  std::int64_t marked = kVolumeBlocks - 1;
  for (std::vector<bool> before = FreeBlocks(dir.Must("dumpe2fs vol.img 2>/dev/null"));
       marked > 0 && !before[static_cast<std::size_t>(marked)];)
    --marked;
  dir.Must("debugfs -w -R 'setb " + std::to_string(marked) + "' vol.img 2>&1");
  std::vector<bool> free = FreeBlocks(dir.Must("dumpe2fs vol.img 2>/dev/null"));
  ASSERT_FALSE(free[static_cast<std::size_t>(marked)]);
  EXPECT_NE(Debugfs(dir, dir.File("vol.img"), "icheck " + std::to_string(marked)).find("<block not found>"),
            std::string::npos);
  EXPECT_NE(Ask(marked * 2).find(": занят, владелец не найден"), std::string::npos) << Ask(marked * 2);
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

// The first question is answered without the map where an inode in use or a
// structure holds the sector: every such answer the same as the map's.
TEST_F(OwnerVolume, TheFirstAnswerIsTheMapsAnswer) {
  std::vector<std::pair<SectorNumber, std::string>> first;
  int quick = 0;
  for (std::int64_t b = 1; b < kVolumeBlocks; b += 13) {
    image->program.walks.owners.clear();
    first.push_back({b * 2 + 1, Ask(b * 2 + 1)});
    quick += image->program.walks.owners.empty();
  }
  EXPECT_GT(quick, 100);
  for (const auto& [sector, said] : first) EXPECT_EQ(Ask(sector), said);
}

// After an answer found without the map, the map is made while the program
// waits for the next key, and left unmade when a key is already there, which
// is then read as always.
TEST_F(OwnerVolume, TheMapIsMadeWhileTheAnswerIsRead) {
  const SectorNumber superblock = 2;
  for (bool keyWaiting : {false, true}) {
    SCOPED_TRACE(keyWaiting);
    image->program.walks.owners.clear();
    image->console.keyPressedAfterPolls = keyWaiting ? 0 : -1;
    image->program.viewer.currentSector = superblock;
    image->Keys({kShiftF6, kCtrlPgDn});
    EXPECT_EQ(image->program.walks.owners.size(), keyWaiting ? 0u : 1u);
    EXPECT_EQ(image->program.viewer.currentSector, superblock + 1) << "the key after the answer is read";
  }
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

// FAT, whose first question makes the map with its progress line: Esc there
// leaves no map and answers nothing; a write drops the map made next.
TEST(OwnerFat, EscLeavesNoMapAndAWriteDropsIt) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy");
  TempDir dir;
  const std::string path = MakeFatImage(dir, "fat.img", 16, 20000, 1);
  PutFile(dir, path, "A.BIN", PatternBytes(3000, 5));
  ImageProgram image(path);
  const DrawnVolume v = std::get<DrawnVolume>(RememberVolumeAtStart(image).geometry);
  auto ask = [&](SectorNumber sector) {
    image.program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };
  const SectorNumber file = ClusterFirstSector(v.layout, 2);
  image.console.keyPressedAfterPolls = 0;
  image.console.Press(kEsc);
  EXPECT_EQ(ask(file), "");
  EXPECT_TRUE(image.program.walks.owners.empty());
  EXPECT_NE(ask(file).find(": файл /A.BIN, байты 0-511"), std::string::npos);
  EXPECT_EQ(image.program.walks.owners.size(), 1u);
  ASSERT_EQ(ReadSector(image.program, file, false), kStatusOk);
  WriteSector(image.program, file);
  EXPECT_TRUE(image.program.walks.owners.empty());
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

// NTFS: the first answer, found without the map, is the map's for clusters
// drawn across the volume (files, a hard link, a named stream, a folder's
// index, $MFT's records, the boot sector's copy), and for enough of them it
// came without the map.
TEST(OwnerNtfs, TheFirstAnswerIsTheMapsAnswer) {
  GLIM2_NEED_TOOLS("ifind", "istat");
  TempDir dir;
  std::string steps =
      "mkdir many && for i in $(seq 1 200); do head -c $((i * 173)) /dev/urandom > many/f$i; done && "
      "head -c 900000 /dev/urandom > big.bin && ln big.bin hard.bin && head -c 20000 /dev/urandom > 'big.bin:extra' && "
      "rm many/f9";
  if (std::string why = MakeNtfsImage(dir, "ntfs.img", 16, "-c 4096", steps); !why.empty()) GTEST_SKIP() << why;
  ImageProgram image(dir.File("ntfs.img"));
  const NtfsGeometry g = std::get<NtfsGeometry>(RememberVolumeAtStart(image).geometry);
  auto ask = [&](SectorNumber sector) {
    image.program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };
  // Every seventh cluster, the named stream's first (as istat places it) and the boot sector's copy.
  std::vector<SectorNumber> sectors{static_cast<SectorNumber>(g.volumeBytes / 512)};
  for (std::uint64_t cluster = 0; cluster < g.clusterCount; cluster += 7)
    sectors.push_back(static_cast<SectorNumber>(cluster * 8 + 5));
  std::string inode = dir.Must("ifind -n /big.bin ntfs.img");
  const std::string istat = dir.Must("istat ntfs.img " + inode.substr(0, inode.find('\n')));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(istat, m, std::regex(R"(Name: extra[^\n]*\n\s*(\d+))"))) << istat;
  sectors.push_back(static_cast<SectorNumber>(std::stoll(m[1]) * 8));
  std::vector<std::pair<SectorNumber, std::string>> first;
  int quick = 0;
  for (SectorNumber sector : sectors) {
    image.program.walks.owners.clear();
    first.push_back({sector, ask(sector)});
    quick += image.program.walks.owners.empty();
  }
  EXPECT_GT(quick, 50);
  std::map<std::string, int> kinds;
  for (const auto& [sector, said] : first) {
    EXPECT_EQ(ask(sector), said);
    for (const char* kind : {"/big.bin:extra", "/big.bin", " и ещё 1", "$MFT запись", "/many,", "копия загрузочного"})
      kinds[kind] += said.find(kind) != std::string::npos;
  }
  for (const auto& [kind, count] : kinds) EXPECT_GT(count, 0) << kind;

  // The map, with the scan of $MFT the folders need, made while the answer is read.
  image.program.walks.owners.clear();
  image.program.walks.ntfs.clear();
  image.program.viewer.currentSector = sectors.back();
  image.Keys({kShiftF6, kCtrlPgDn});
  EXPECT_EQ(image.program.walks.owners.size(), 1u);
  EXPECT_EQ(image.program.viewer.currentSector, sectors.back() + 1);
  EXPECT_EQ(ask(sectors.back()), first.back().second);
}

// FAT12/16 and FAT32: the root folder region and every sector of a file
// where fsstat and istat put them, the root region named once; a lost
// cluster (in use by the FATs, as blkstat says, and no file's, as ifind -d
// says) apart from a free one.
TEST(OwnerFat, AnswersAsFsstatAndIstat) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "fsstat", "istat", "ifind", "blkstat");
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

    // A cluster the FATs mark in use that no entry leads to (a lost cluster),
    // and the free one after it.
    ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(\* FAT 0: (\d+) - )")));
    const std::int64_t fat0 = std::stoll(m[1]);
    ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(\* FAT 1: (\d+) - )")));
    const std::int64_t fat1 = std::stoll(m[1]);
    ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(\*\* Cluster Area: (\d+) - )")));
    const std::int64_t lost = 2000, sector = std::stoll(m[1]) + (lost - 2);  // a cluster of one sector
    for (std::int64_t fat : {fat0, fat1})
      dir.Must("printf '\\377\\377\\377\\017' | dd of=" + image +
               " bs=1 seek=" + std::to_string(fat * 512 + lost * bits / 8) + " count=" + std::to_string(bits / 8) +
               " conv=notrunc status=none");
    ASSERT_NE(dir.Must("blkstat " + image + " " + std::to_string(sector)).find("\nAllocated"), std::string::npos);
    EXPECT_NE(dir.Run("ifind -d " + std::to_string(sector) + " " + image).output.find("not found"), std::string::npos);
    program.program.walks.owners.clear();
    EXPECT_NE(ask(sector).find(": занят, владелец не найден"), std::string::npos) << ask(sector);
    ASSERT_NE(dir.Must("blkstat " + image + " " + std::to_string(sector + 1)).find("Not Allocated"), std::string::npos);
    EXPECT_EQ(ask(sector + 1), "Сектор " + SectorHexIn(program.program.drive.totalSectors, sector + 1) + ": свободен");
  }
}

// exFAT made by mkfs.exfat and filled through its FUSE driver, with a file
// split in two by a removed one and a deleted file: every sector of the
// volume against sleuthkit, which counts exFAT in sectors. fsstat lays out the
// structures, istat gives each file's sectors (fls -r -p their paths, and
// the bitmap and the up-case table by the names it gives them), blkls -e -l
// what is allocated; ifind -d and ffind agree on a few.
TEST(OwnerExFat, AnswersAsSleuthkit) {
  GLIM2_NEED_TOOLS("fsstat", "istat", "fls", "blkls", "ifind", "ffind");
  TempDir dir;
  std::vector<ExFatStep> steps{{ExFatStep::kMkdir, "sub"}};
  for (int i = 1; i <= 20; ++i)
    steps.push_back(
        {ExFatStep::kWrite, "sub/f" + std::to_string(i), PatternBytes(i * 900, static_cast<std::uint8_t>(i))});
  steps.push_back({ExFatStep::kWrite, "hole.bin", PatternBytes(12000, 1)});
  steps.push_back({ExFatStep::kWrite, "keep.bin", PatternBytes(8000, 2)});
  steps.push_back({ExFatStep::kRemove, "hole.bin"});
  steps.push_back({ExFatStep::kWrite, "frag.bin", PatternBytes(40000, 3)});
  steps.push_back({ExFatStep::kWrite, "gone.bin", PatternBytes(9000, 4)});
  steps.push_back({ExFatStep::kRemove, "gone.bin"});
  if (std::string why = MakeExFatImage(dir, "ex.img", 16, 4096, steps); !why.empty()) GTEST_SKIP() << why;
  ImageProgram image(dir.File("ex.img"));
  RememberVolumeAtStart(image);
  auto ask = [&](SectorNumber sector) {
    image.program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };

  // What each sector should say; empty where the file system's own record decides (blkls).
  const std::string stat = dir.Must("fsstat ex.img");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(Range: \d+ - (\d+))")));
  std::vector<std::string> expected(static_cast<std::size_t>(std::stoll(m[1]) + 1));
  const std::pair<const char*, const char*> regions[] = {
      {R"(\* Volume Boot Record \(VBR\): (\d+) - (\d+))", "загрузочная область"},
      {R"(\* Backup Volume Boot Record \(VBR\): (\d+) - (\d+))", "копия загрузочной области"},
      {R"(\* FAT alignment space: (\d+) - (\d+))", "резервная область"},
      {R"(\* FAT 1: (\d+) - (\d+))", "FAT"},
      {R"(\* Data Area alignment space: (\d+) - (\d+))", "резервная область"},
  };
  for (const auto& [pattern, name] : regions) {
    ASSERT_TRUE(std::regex_search(stat, m, std::regex(pattern))) << pattern;
    for (std::int64_t s = std::stoll(m[1]); s <= std::stoll(m[2]); ++s) expected[static_cast<std::size_t>(s)] = name;
  }
  ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(\*\* Cluster Heap: (\d+) - )")));
  const std::int64_t heap = std::stoll(m[1]), perCluster = 8;
  // A file's cluster past its data is still its own: "за концом его данных".
  std::map<std::int64_t, std::string> clusterOwner;
  std::map<std::string, std::int64_t> lastSector;  // of a file's data, as istat lists it
  auto fileSectors = [&](const std::string& inode, const std::string& said, bool deleted) {
    const std::string istat = dir.Must("istat ex.img " + inode);
    std::istringstream sectors(istat.substr(istat.find("Sectors:") + 8));
    std::int64_t byte = 0;
    for (std::int64_t s; sectors >> s;) {
      if (s == 0) continue;
      std::string& e = expected[static_cast<std::size_t>(s)];
      if (deleted) {
        // The deleted file's whole clusters, by the contiguous rule.
        const std::int64_t first = heap + (s - heap) / perCluster * perCluster;
        for (std::int64_t c = first; c < first + perCluster; ++c)
          expected[static_cast<std::size_t>(c)] = "свободен; возможно, удалённый " + said;
      } else {
        e = said.rfind("файл ", 0) == 0 ? said + ", байты " + std::to_string(byte) + "-" : said;
      }
      if (!deleted) clusterOwner[(s - heap) / perCluster] = said;
      lastSector[said] = s;
      byte += 512;
    }
  };
  fileSectors("2", "файл /", false);
  std::istringstream files(dir.Must("fls -r -p ex.img"));
  int deletedFiles = 0;
  for (std::string line; std::getline(files, line);) {
    if (!std::regex_match(line, m, std::regex(R"([rd]/[rd] (\* )?(\d+):\t(.*))"))) continue;
    const std::string path = m[3] == "$ALLOC_BITMAP"   ? "битовая карта"
                             : m[3] == "$UPCASE_TABLE" ? "таблица регистра"
                                                       : "файл /" + m[3].str();
    deletedFiles += m[1].matched;
    fileSectors(m[2], path, m[1].matched);
  }
  EXPECT_EQ(deletedFiles, 1);
  std::istringstream blocks(dir.Must("blkls -e -l ex.img"));
  std::vector<bool> allocated(expected.size());
  for (std::string line; std::getline(blocks, line);)
    if (std::regex_match(line, m, std::regex(R"((\d+)\|([af]))")) && std::stoull(m[1]) < expected.size())
      allocated[std::stoull(m[1])] = m[2] == "a";

  std::map<std::string, int> seen;
  for (std::size_t s = 0; s < expected.size(); ++s) {
    const std::string prefix =
        "Сектор " + SectorHexIn(image.program.drive.totalSectors, static_cast<SectorNumber>(s)) + ": ";
    std::string want = expected[s];
    if (want.empty() && static_cast<std::int64_t>(s) >= heap) {
      auto owner = clusterOwner.find((static_cast<std::int64_t>(s) - heap) / perCluster);
      if (owner != clusterOwner.end() && owner->second.rfind("файл ", 0) == 0)
        want = owner->second + ", за концом его данных";
      else if (owner != clusterOwner.end())
        want = owner->second;
    }
    if (want.empty()) want = allocated[s] ? "занят, владелец не найден" : "свободен";
    const std::string said = ask(static_cast<SectorNumber>(s));
    // A file's bytes "A-B": B is the sector's last byte or the file's.
    if (want.find(", байты ") != std::string::npos)
      EXPECT_EQ(said.rfind(prefix + want, 0), 0u) << s << ": " << said << " / " << want;
    else
      EXPECT_EQ(said, prefix + want) << s;
    ++seen[want.substr(0, want.find_first_of(",;"))];
  }
  for (const char* kind : {"битовая карта", "таблица регистра", "файл /frag.bin", "файл /sub/f20", "свободен",
                           "загрузочная область", "копия загрузочной области"})
    EXPECT_GT(seen[kind], 0) << kind;
  EXPECT_EQ(seen["занят"], 0);
  // ifind -d and ffind tell the same of the fragmented file's second part and of the deleted file.
  for (std::string name : {"/frag.bin", "/gone.bin"}) {
    // The last, in the fragmented file's second part.
    ASSERT_TRUE(lastSector.count("файл " + name)) << name;
    std::string inode = dir.Must("ifind -d " + std::to_string(lastSector["файл " + name]) + " ex.img");
    EXPECT_NE(dir.Must("ffind ex.img " + inode.substr(0, inode.find('\n'))).find(name), std::string::npos);
  }
}

// The partition tables, which no volume holds, where mmls lays them out: an
// MBR with an extended partition of two logical ones (their EBRs), and a GPT
// (its header, its table of partitions and, where sgdisk says the usable
// sectors end, their copies at the drive's end); the rest "вне томов".
TEST(OwnerTables, AnswersAsMmls) {
  GLIM2_NEED_TOOLS("sfdisk", "sgdisk", "mmls");
  TempDir dir;
  dir.Must(
      "truncate -s 20M mbr.img && printf 'label: dos\n2048,4096,83\n8192,16384,5\n10240,2048,83\n"
      "14336,2048,83\n' | sfdisk -q mbr.img");
  dir.Must("truncate -s 20M gpt.img && sgdisk -o -n 1:2048:8191 -n 2:8192:16383 gpt.img");
  for (const char* name : {"mbr.img", "gpt.img"}) {
    SCOPED_TRACE(name);
    ImageProgram image(dir.File(name));
    auto ask = [&](SectorNumber sector) {
      image.program.viewer.currentSector = sector;
      return StreamUtf8FromCp866(AskSectorOwner(image.program));
    };
    std::map<SectorNumber, std::string> expected;
    std::vector<SectorNumber> outside;
    std::istringstream rows(dir.Must(std::string("mmls ") + name));
    std::smatch m;
    for (std::string row; std::getline(rows, row);) {
      if (!std::regex_match(row, m, std::regex(R"(\d+:\s+\S+\s+(\d+)\s+(\d+)\s+\d+\s+(.*))"))) continue;
      const SectorNumber first = std::stoll(m[1]), last = std::stoll(m[2]);
      const std::string what = m[3];
      const std::pair<const char*, const char*> names[] = {{"Primary Table", "MBR"},
                                                           {"Safety Table", "MBR"},
                                                           {"Extended Table", "EBR"},
                                                           {"GPT Header", "заголовок GPT"},
                                                           {"Partition Table", "таблица разделов GPT"}};
      for (const auto& [tool, ours] : names)
        if (what.rfind(tool, 0) == 0)
          for (SectorNumber s = first; s <= last; ++s) expected[s] = ours;
      if (what == "Unallocated") outside.insert(outside.end(), {first, last});
    }
    if (std::string(name) == "gpt.img") {
      const std::string print = dir.Must("sgdisk -p gpt.img");
      ASSERT_TRUE(std::regex_search(print, m, std::regex(R"(last usable sector is (\d+))")));
      const SectorNumber end = image.program.drive.totalSectors - 1;
      for (SectorNumber s = std::stoll(m[1]) + 1; s < end; ++s) expected[s] = "копия таблицы разделов GPT";
      expected[end] = "копия заголовка GPT";
    }
    EXPECT_GE(expected.size(), std::string(name) == "mbr.img" ? 3u : 66u);
    for (const auto& [sector, owner] : expected)
      EXPECT_EQ(ask(sector), "Сектор " + SectorHexIn(image.program.drive.totalSectors, sector) + ": " + owner);
    for (SectorNumber sector : outside) {
      if (expected.count(sector)) continue;
      EXPECT_EQ(ask(sector), "Сектор " + SectorHexIn(image.program.drive.totalSectors, sector) + ": вне томов");
    }
  }
}

}  // namespace
// A sector of a partition whose volume no view has shown yet is answered in
// that volume (found by the drive's table), not as outside every volume.
TEST(OwnerTables, AnUndrawnPartitionIsItsVolume) {
  GLIM2_NEED_TOOLS("sgdisk", "mkfs.fat", "mcopy", "fls");
  TempDir dir;
  dir.Must("truncate -s 40M gpt.img && sgdisk -o -n 1:2048:67583 gpt.img >/dev/null");
  dir.Must(
      "truncate -s 32M part.img && mkfs.fat -F 16 part.img >/dev/null && printf 'hello' > A.TXT && "
      "mcopy -i part.img A.TXT ::A.TXT && dd if=part.img of=gpt.img bs=512 seek=2048 conv=notrunc status=none");
  const std::string listed = dir.Must("fls -o 2048 gpt.img");
  ASSERT_NE(listed.find("A.TXT"), std::string::npos) << listed;
  const std::string inode = std::regex_replace(listed.substr(0, listed.find(":\tA.TXT")), std::regex(".* "), "");
  const std::string stat = dir.Must("istat -o 2048 gpt.img " + inode);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(stat, m, std::regex(R"(Sectors:\n(\d+))"))) << stat;
  ImageProgram image(dir.File("gpt.img"));
  auto ask = [&](SectorNumber sector) {
    image.program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };
  const SectorNumber file = 2048 + std::stoll(m[1]);
  EXPECT_EQ(ask(file), "Сектор " + SectorHexIn(image.program.drive.totalSectors, file) + ": файл /A.TXT, байты 0-4");
  EXPECT_NE(ask(2048).find(": загрузочный сектор"), std::string::npos) << ask(2048);
  EXPECT_NE(ask(70000).find(": вне томов"), std::string::npos);
}

}  // namespace glim2::test
