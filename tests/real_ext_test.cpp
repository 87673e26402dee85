// The ext decoders on images made by mke2fs -d (ext2, ext3, ext4; blocks of
// 1024 and 4096 bytes; with and without 64bit, metadata_csum, uninit_bg,
// inline_data), every number checked against dumpe2fs and debugfs, every
// file's contents against debugfs dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>

#include "disk/posix_disk.h"
#include "fs/ext_block_use.h"
#include "fs/ext_directory.h"
#include "fs/ext_extents.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_inline_data.h"
#include "support/ext_images.h"

namespace glim2::test {
namespace {

// Runs each test once per mke2fs case. For every test the fixture makes a new image, reads its
// superblock from sector 2 and derives the volume that all further decoding needs. The tests then
// give the decoders' results and the text of dumpe2fs or debugfs, cut up by regular expressions,
// to the same comparisons. A test that lets debugfs or the kernel write to the image must open
// disk_ again before it decodes more. Many tests end with a check that the special case they are
// about really occurred, so that a silent mismatch of a pattern cannot pass as success.
struct ExtCase {
  const char* name;
  const char* options;
  const char* size;
};

// Test names and failures name the case, not its bytes.
void PrintTo(const ExtCase& c, std::ostream* out) { *out << c.name; }

// The name becomes the suffix of the generated test names, so it has to be unique and hold only
// letters, digits and underscores. In the first case a group is 32768 blocks of 4096 bytes, 128
// MiB, which is how 4 TiB comes to 32768 groups.
constexpr ExtCase kCases[] = {
    // 64bit on a sparse volume of 4 TiB: 32768 groups, descriptors of 64 bytes.
    {"ext4_4k_csum_64bit", "-t ext4 -b 4096 -O 64bit,metadata_csum,inline_data,flex_bg -J size=4", "4T"},
    {"ext4_1k_uninit_bg", "-t ext4 -b 1024 -O ^metadata_csum,^64bit,uninit_bg -J size=1", "64M"},
    {"ext3_1k", "-t ext3 -b 1024 -J size=1", "64M"},
    {"ext2_4k_small_inodes", "-t ext2 -b 4096 -I 128", "64M"},
    // Groups of 512 blocks with 16 inodes each: 128 groups in 8 meta groups of
    // 16, the files of many/ in the inode tables of the later ones.
    {"ext4_1k_meta_bg", "-t ext4 -b 1024 -g 512 -N 2048 -O meta_bg,^resize_inode -J size=1", "64M"},
};

// The first group of `pattern` in `text`, or "" when it does not match.
std::string Find(const std::string& text, const std::string& pattern) {
  // Only the first match counts, and only its first pair of capturing parentheses: a pattern
  // without any gives "" even when it matches. A dot does not cross a line end here, so patterns
  // over several lines must spell out \n.
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// Base 0 lets the prefix decide: "0x1f" is 31, "0644" is octal 420, "644" is decimal. Empty text,
// which is what Find gives for no match, becomes all ones in 64 bits, so a missing value fails the
// comparison with a 32-bit field instead of passing as 0.
std::uint64_t Number(const std::string& text) { return text.empty() ? ~0ull : std::stoull(text, nullptr, 0); }

// Ordered by inode, then by name. The sorting and set_difference in the directory test rely on
// this order, and it agrees with the equality below.
struct DirRow {
  std::uint32_t inode;
  std::string name;
  bool operator<(const DirRow& o) const { return std::tie(inode, name) < std::tie(o.inode, o.name); }
  bool operator==(const DirRow& o) const { return inode == o.inode && name == o.name; }
};

// debugfs ls -p: "/inode/mode/uid/gid/name/size/" a line; empty records left out.
std::vector<DirRow> ListedRows(const std::string& listing) {
  std::vector<DirRow> rows;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Blank lines and messages do not begin with a slash and are passed over.
    if (line.size() < 2 || line[0] != '/') continue;
    std::vector<std::string> parts;
    std::size_t at = 1;
    // The first four fields, inode to gid, hold no slash of their own and can be cut from the
    // left. Only parts[0], the inode, is used later.
    for (int i = 0; i < 4; ++i) {
      std::size_t slash = line.find('/', at);
      parts.push_back(line.substr(at, slash - at));
      at = slash + 1;
    }
    std::string rest = line.substr(at);                 // name/size/
    // The search for the slash before the size starts left of the closing one. "small.txt/5/" has
    // 12 characters, so it starts at index 10, finds the slash at 9 and leaves "small.txt". A
    // directory's empty size works too: "..//" gives "..". An empty record gives an empty name and
    // is dropped.
    std::string name = rest.substr(0, rest.rfind('/', rest.size() - 2));
    if (!name.empty()) rows.push_back({static_cast<std::uint32_t>(std::stoul(parts[0])), name});
  }
  return rows;
}

class RealExt : public ::testing::TestWithParam<ExtCase> {
 protected:
  // A fatal failure or a skip in here keeps the test body from running, so the tests may take
  // disk_, superblock_ and volume_ as set.
  void SetUp() override {
    GLIM2_NEED_TOOLS("mke2fs", "debugfs", "dumpe2fs", "e2fsck", "truncate");
    image_ = MakeExtImage(dir_, "ext.img", GetParam().options, GetParam().size);
    disk_ = std::make_unique<PosixDisk>(image_, true);
    // The ext superblock begins at byte 1024 of the volume and is 1024 bytes long: two sectors of
    // 512 bytes from sector 2 on.
    std::vector<std::uint8_t> bytes(1024);
    ASSERT_EQ(disk_->ReadSectors(2, 2, bytes.data()), kStatusOk);
    superblock_ = DecodeExtSuperblock(bytes);
    // The 2 is the sector the superblock was just read from.
    volume_ = ExtVolumeOf(superblock_, 2);
    ASSERT_TRUE(volume_.Valid());
  }
  // The test:: prefix is needed: this member hides the free function of the same name.
  std::string Debugfs(const std::string& request) { return test::Debugfs(dir_, image_, request); }
  std::uint32_t InodeOf(const std::string& path) {
    // The path goes into the request as it is, so a caller whose path has a blank must put the
    // quotes around it. When debugfs finds no such file, the result is FFFFFFFFh, the low half of
    // Number's all ones.
    return static_cast<std::uint32_t>(Number(Find(Debugfs("stat " + path), "Inode: (\\d+)")));
  }
  // The physical block of every logical block of the file, 0 in a hole.
  std::vector<std::uint64_t> Blocks(const ExtFileMap& map, std::uint64_t count) {
    // Everything starts as 0 and only mapped blocks are filled in, so holes keep the 0 that
    // debugfs bmap prints for them. Blocks past count are dropped: with a count of 6, an extent of
    // 3 blocks from logical 4 at physical 100 sets entries 4 and 5 to 100 and 101.
    std::vector<std::uint64_t> blocks(count, 0);
    for (const auto& e : map.extents)
      for (std::uint64_t i = 0; i < e.length && e.logical + i < count; ++i) blocks[e.logical + i] = e.physical + i;
    return blocks;
  }

  // Declared first and so destroyed last: the folder outlives the disk opened on an image inside
  // it.
  TempDir dir_;
  std::string image_;
  std::unique_ptr<PosixDisk> disk_;
  ExtSuperblock superblock_;
  ExtVolume volume_;
};

TEST_P(RealExt, SuperblockAsDumpe2fsSays) {
  auto d = Dumpe2fsHeader(dir_, image_);
  const ExtSuperblock& s = superblock_;
  EXPECT_EQ(s.magic, Number(d["Filesystem magic number"]));
  EXPECT_EQ(s.inodesCount, Number(d["Inode count"]));
  EXPECT_EQ(s.blocksCount, Number(d["Block count"]));
  EXPECT_EQ(s.reservedBlocks, Number(d["Reserved block count"]));
  EXPECT_EQ(s.freeBlocks, Number(d["Free blocks"]));
  EXPECT_EQ(s.freeInodes, Number(d["Free inodes"]));
  EXPECT_EQ(s.firstDataBlock, Number(d["First block"]));
  EXPECT_EQ(s.blockSize, Number(d["Block size"]));
  EXPECT_EQ(s.blocksPerGroup, Number(d["Blocks per group"]));
  // Without bigalloc a cluster is one block, and dumpe2fs shows this field under the older name of
  // fragments.
  EXPECT_EQ(s.clustersPerGroup, Number(d["Fragments per group"]));
  EXPECT_EQ(s.inodesPerGroup, Number(d["Inodes per group"]));
  EXPECT_EQ(s.firstInode, Number(d["First inode"]));
  EXPECT_EQ(s.inodeSize, Number(d["Inode size"]));
  EXPECT_EQ(s.mountCount, Number(d["Mount count"]));
  EXPECT_EQ(s.revLevel, Number(Find(d["Filesystem revision #"], "^(\\d+)")));
  EXPECT_EQ(s.uuid, d["Filesystem UUID"]);
  EXPECT_EQ(s.volumeName.empty() ? "<none>" : s.volumeName, d["Filesystem volume name"]);
  EXPECT_EQ(s.lastMounted.empty() ? "<not available>" : s.lastMounted, d["Last mounted on"]);
  // ext2 has no journal, so the line is missing there and the field must be 0.
  EXPECT_EQ(s.journalInode, d.count("Journal inode") ? Number(d["Journal inode"]) : 0);
  if (d.count("Group descriptor size")) {
    EXPECT_EQ(s.descSize, Number(d["Group descriptor size"]));
  }
  if (d.count("Flex block group size")) {
    EXPECT_EQ(s.groupsPerFlex, Number(d["Flex block group size"]));
  }
  // The names are joined in the order compatible, incompatible, read-only compatible, as dumpe2fs
  // prints them, so both the names and their order are compared.
  std::string features;
  for (int word = 0; word < 3; ++word)
    for (const auto& name : ExtFeatureNames(word, word == 0   ? s.featureCompat
                                                  : word == 1 ? s.featureIncompat
                                                              : s.featureRoCompat))
      features += (features.empty() ? "" : " ") + name;
  EXPECT_EQ(features, d["Filesystem features"]);
  if (d.count("Checksum")) {
    EXPECT_EQ(s.checksum, Number(d["Checksum"]));
    EXPECT_EQ(s.checksumType, 1u);
    EXPECT_EQ(s.checksumCheck, CrcCheck::kMatches);
  } else {
    EXPECT_EQ(s.checksumCheck, CrcCheck::kNotChecked);
  }
  // What is streamed after an assertion is evaluated only when it fails, so front() is never
  // called on an empty list. The same holds for the other problems checks.
  EXPECT_TRUE(s.problems.empty()) << s.problems.front();
  // One sector has to be enough for this test: it gets only the first half of the superblock.
  std::vector<std::uint8_t> third(512);
  ASSERT_EQ(disk_->ReadSectors(2, 1, third.data()), kStatusOk);
  EXPECT_TRUE(LooksLikeExtSuperblock(third));
}

TEST_P(RealExt, GroupDescriptorsAsDumpe2fsSays) {
  std::string report = dir_.Must("dumpe2fs '" + image_ + "' 2>/dev/null");
  ExtGroupTable table = ReadExtGroupTable(*disk_, volume_, 0, volume_.groupCount);
  ASSERT_TRUE(table.problems.empty()) << table.problems.front();
  ASSERT_EQ(table.groups.size(), volume_.groupCount);
  // Captures: 1 group, 2 checksum, 3 flags, 4 block bitmap, 5 inode bitmap, 6 inode table, 7 free
  // blocks, 8 free inodes, 9 directories, 10 unused inodes. Numbers 2, 3 and 10 are optional. The
  // lazy run of lines after the heading skips what stands before the bitmaps, such as a superblock
  // copy.
  std::regex group(
      "Group (\\d+): \\(Blocks [^)]*\\)(?: csum 0x([0-9a-f]+))?(?: \\[([A-Z_, ]*)\\])?\\n"
      "(?:.*\\n)*?  Block bitmap at (\\d+).*\\n  Inode bitmap at (\\d+).*\\n  Inode table at (\\d+).*\\n"
      "  (\\d+) free blocks, (\\d+) free inodes, (\\d+) directories(?:, (\\d+) unused inodes)?");
  // Descriptors carry a checksum with metadata_csum and also with the older uninit_bg, whose bit
  // is tested here.
  bool checksums = volume_.MetadataCsum() || volume_.featureRoCompat & 0x10;
  std::size_t seen = 0;
  for (std::sregex_iterator m(report.begin(), report.end(), group), end; m != end; ++m, ++seen) {
    const auto& g = table.groups.at(std::stoul((*m)[1]));
    SCOPED_TRACE("group " + (*m)[1].str());
    EXPECT_EQ(g.blockBitmap, Number((*m)[4]));
    EXPECT_EQ(g.inodeBitmap, Number((*m)[5]));
    EXPECT_EQ(g.inodeTable, Number((*m)[6]));
    EXPECT_EQ(g.freeBlocks, Number((*m)[7]));
    EXPECT_EQ(g.freeInodes, Number((*m)[8]));
    EXPECT_EQ(g.usedDirs, Number((*m)[9]));
    if ((*m)[10].matched) {
      EXPECT_EQ(g.itableUnused, Number((*m)[10]));
    }
    // dumpe2fs shows the flags only where the volume's checksums make them count.
    if (checksums) {
      // "INODE_UNINIT, BLOCK_UNINIT" becomes "INODE_UNINIT BLOCK_UNINIT" without its commas; a
      // group that shows no flags gives empty text.
      std::string flags = (*m)[3];
      flags.erase(std::remove(flags.begin(), flags.end(), ','), flags.end());
      EXPECT_EQ(ExtGroupFlagsText(g.flags), flags);
      EXPECT_EQ(g.checksum, Number("0x" + (*m)[2].str()));
      EXPECT_EQ(g.checksumCheck, CrcCheck::kMatches);
    } else {
      EXPECT_EQ(g.checksumCheck, CrcCheck::kNotChecked);
    }
  }
  // A group whose text the pattern did not fit would simply be left out by the iterator; the count
  // brings that to light.
  EXPECT_EQ(seen, volume_.groupCount);
  // "Group descriptor at N" of each group that keeps a meta group's block or its copy.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> listed, copies;
  // The singular matters: "Group descriptors at", the line for the ordinary table, does not match.
  // The text must stand on the line right after the group's heading.
  std::regex meta("Group (\\d+): .*\\n.*Group descriptor at (\\d+)");
  for (std::sregex_iterator m(report.begin(), report.end(), meta), end; m != end; ++m)
    listed.emplace_back(std::stoul((*m)[1]), std::stoull((*m)[2]));
  for (const ExtMetaDescriptorCopy& c : ExtMetaDescriptorCopies(volume_)) copies.emplace_back(c.group, c.block);
  EXPECT_EQ(copies, listed);
  // Two empty lists would be equal as well. More than three entries have to turn up with meta_bg,
  // and no more than three without it.
  EXPECT_EQ(listed.size() > 3, (volume_.featureIncompat & 0x10) != 0);
}

// The block bitmaps that a deleted file's save checks, read through each
// group's descriptor: every sampled group's inode table in use, its first
// free block (as dumpe2fs lists them) not.
TEST_P(RealExt, BlockBitmapsAsDumpe2fsSays) {
  const std::string report = dir_.Must("dumpe2fs '" + image_ + "' 2>/dev/null");
  const SectorsInUse inUse = ExtBlocksInUse(*disk_, volume_);
  auto used = [&](std::uint64_t block) { return inUse(ExtBlockSector(volume_, block), volume_.SectorsPerBlock()); };
  // At most about 64 groups are sampled on the big volume: 32768 / 64 takes every 512th. With
  // fewer than 64 groups the division gives 0, and max makes it 1, which takes every group.
  const std::uint32_t stride = std::max(1u, volume_.groupCount / 64);
  std::regex group("Group (\\d+): (?:.*\\n)*?  Inode table at (\\d+)(?:.*\\n)*?  Free blocks: (\\d*)");
  int tables = 0, free = 0;
  for (std::sregex_iterator m(report.begin(), report.end(), group), end; m != end; ++m) {
    if (std::stoul((*m)[1]) % stride != 0) continue;
    SCOPED_TRACE("group " + (*m)[1].str());
    EXPECT_TRUE(used(std::stoull((*m)[2])));
    ++tables;
    // A full group lists no free blocks, so there is nothing to ask about.
    if ((*m)[3].length() == 0) continue;
    EXPECT_FALSE(used(std::stoull((*m)[3])));
    ++free;
  }
  // Groups 0, stride, 2 * stride and so on were visited, which is the group count divided by the
  // stride, rounded up: (32768 + 511) / 512 = 64.
  EXPECT_EQ(tables, static_cast<int>((volume_.groupCount + stride - 1) / stride));
  EXPECT_GT(free, 0);
}

TEST_P(RealExt, InodesAsDebugfsStatSays) {
  for (std::string path : {"/", "small.txt", "large.bin", "holes.bin", "frag.bin", "many", "many/file_7",
                           "many/file_400", "Привет мир.txt", "lost+found"}) {
    SCOPED_TRACE(path);
    std::string stat = Debugfs("stat \"" + path + "\"");
    std::uint32_t number = static_cast<std::uint32_t>(Number(Find(stat, "Inode: (\\d+)")));
    std::string imap = Debugfs("imap <" + std::to_string(number) + ">");
    ExtInodePlace place = LocateExtInode(*disk_, volume_, number);
    EXPECT_EQ(place.block, Number(Find(imap, "located at block (\\d+)")));
    // Turns sector and byte back into the offset within the block, as imap gives it. With inodes
    // of 256 bytes the twelfth of a table starts at 11 * 256 = 2816: sector 5 of the block and
    // byte 256 in it.
    EXPECT_EQ((place.sector - volume_.firstSector) % volume_.SectorsPerBlock() * 512 + place.byte,
              Number(Find(imap, "offset (0x[0-9a-f]+)")));
    ExtInode n = ReadExtInode(*disk_, volume_, number);
    EXPECT_TRUE(n.problems.empty()) << n.problems.front();
    std::string type = Find(stat, "Type: (\\w+)");
    EXPECT_EQ(type, n.type == ExtFileType::kDirectory ? "directory" : "regular");
    // debugfs prints the permissions in octal, and the added "0" makes Number read them so. The
    // mask removes the file type bits, which the type check above covers.
    EXPECT_EQ(n.mode & 07777, Number("0" + Find(stat, "Mode: +(\\d+)")));
    EXPECT_EQ(n.flags, Number(Find(stat, "Flags: (0x[0-9a-f]+)")));
    EXPECT_EQ(n.generation, Number(Find(stat, "Generation: (\\d+)")));
    EXPECT_EQ(n.uid, Number(Find(stat, "User: +(\\d+)")));
    EXPECT_EQ(n.gid, Number(Find(stat, "Group: +(\\d+)")));
    EXPECT_EQ(n.size, Number(Find(stat, "Size: (\\d+)")));
    EXPECT_EQ(n.links, Number(Find(stat, "Links: (\\d+)")));
    EXPECT_EQ(n.blocks512, Number(Find(stat, "Blockcount: (\\d+)")));
    EXPECT_EQ(n.fileAcl, Number(Find(stat, "File ACL: (\\d+)")));
    // "ctime: 0x<seconds>:<extra>" where the inode keeps the extra word.
    for (auto [label, time] : {std::pair{"ctime", n.changeTime}, {"atime", n.accessTime}, {"mtime", n.modifyTime}}) {
      std::string seconds = Find(stat, std::string(label) + ": 0x([0-9a-f]+)");
      std::string extra = Find(stat, std::string(label) + ": 0x[0-9a-f]+:([0-9a-f]+)");
      EXPECT_EQ(static_cast<std::uint32_t>(time.seconds), Number("0x" + seconds)) << label;
      EXPECT_EQ(time.precise, !extra.empty()) << label;
      if (time.precise) {
        // The extra word keeps the nanoseconds in its upper 30 bits and bits 32 and 33 of the
        // seconds in its lower two. For 5 nanoseconds and seconds of 100000000h it is 5 * 4 + 1 =
        // 15h.
        EXPECT_EQ(time.nanoseconds << 2 | (static_cast<std::uint64_t>(time.seconds) >> 32 & 3), Number("0x" + extra));
      }
    }
    EXPECT_EQ(n.hasCreateTime, !Find(stat, "crtime: (0x)").empty());
    std::string checksum = Find(stat, "Inode checksum: (0x[0-9a-f]+)");
    if (volume_.MetadataCsum()) {
      EXPECT_EQ(n.checksum, Number(checksum));
      EXPECT_EQ(n.checksumCheck, CrcCheck::kMatches);
    } else {
      EXPECT_EQ(n.checksumCheck, CrcCheck::kNotChecked);
    }
    // debugfs marks inline data and extents with a heading of their own; a file with neither must
    // be mapped by block pointers.
    EXPECT_EQ(n.blocksKind, stat.find("Size of inline data") != std::string::npos ? ExtBlocksKind::kInlineData
                            : stat.find("EXTENTS:") != std::string::npos        ? ExtBlocksKind::kExtents
                                                                                : ExtBlocksKind::kBlockMap);
  }
}

TEST_P(RealExt, FileMapsAsDebugfsBmapSays) {
  for (std::string path : {"large.bin", "holes.bin", "frag.bin", "many"}) {
    SCOPED_TRACE(path);
    ExtInode n = ReadExtInode(*disk_, volume_, InodeOf(path));
    ExtFileMap map = ReadExtFileMap(*disk_, volume_, n);
    EXPECT_TRUE(map.problems.empty()) << map.problems.front();
    // Rounded up, so that a partly filled last block counts: 3000000 bytes make 733 blocks of
    // 4096.
    std::uint64_t count = (n.size + volume_.blockSize - 1) / volume_.blockSize;
    std::string requests;
    // All requests go into one command file, so debugfs starts once and not once per block. It
    // echoes each request after its prompt; the grep below removes those lines and leaves one
    // number per block.
    for (std::uint64_t i = 0; i < count; ++i) requests += "bmap " + path + " " + std::to_string(i) + "\n";
    dir_.WriteFile("bmap.cmd", std::vector<std::uint8_t>(requests.begin(), requests.end()));
    std::istringstream answers(dir_.Must("debugfs -f bmap.cmd '" + image_ + "' 2>/dev/null | grep -v '^debugfs'"));
    std::vector<std::uint64_t> expected;
    for (std::string line; std::getline(answers, line);) expected.push_back(std::stoull(line));
    EXPECT_EQ(Blocks(map, count), expected);
    if (n.blocksKind != ExtBlocksKind::kExtents) continue;
    // The leaves debugfs ex lists: "level/max entry/count first - last physical - last length".
    std::string listing = Debugfs("ex " + path);
    // Captures: 1 level, 2 depth of the tree, 3 and 4 logical range, 5 and 6 physical range, 7
    // length. Only rows whose level equals the depth are leaves; the others describe index nodes
    // and are not in the file's map.
    std::regex leaf(" *(\\d+)/ *(\\d+) +\\d+/ *\\d+ +(\\d+) - +(\\d+) +(\\d+) - +(\\d+) +(\\d+) *(Uninit)?");
    std::vector<std::string> listed, decoded;
    for (std::sregex_iterator m(listing.begin(), listing.end(), leaf), end; m != end; ++m)
      if ((*m)[1] == (*m)[2]) listed.push_back((*m)[3].str() + " " + (*m)[5].str() + " " + (*m)[7].str());
    for (const auto& e : map.extents)
      decoded.push_back(std::to_string(e.logical) + " " + std::to_string(e.physical) + " " + std::to_string(e.length));
    EXPECT_EQ(decoded, listed);
    // This file has to have more extents than fit into the inode, so its root holds a single index
    // entry. The row of level 0 in a tree of depth 1 names the block that entry must lead to.
    if (path == "frag.bin") {
      ExtExtentNode root = DecodeExtExtentNode(n.iBlock);
      EXPECT_EQ(root.depth, Number(Find(listing, "\\d+/ *(\\d+)")));
      ASSERT_EQ(root.items.size(), 1u);
      EXPECT_EQ(root.items[0].physical, Number(Find(listing, " 0/ *1 +1/ *1 +0 - +\\d+ +(\\d+)")));
    }
  }
}

TEST_P(RealExt, DirectoriesAsDebugfsLsSays) {
  std::vector<std::string> paths = {"/", "many"};
  // Folders kept in the inode, one of them past i_block in system.data; in
  // many/, where the new entries take no deleted one's room.
  if (superblock_.featureIncompat & 0x8000) {
    if (std::string why = AddKernelInlineFolders(dir_, image_, "many"); why.empty()) {
      paths.insert(paths.end(), {"many/tiny", "many/wide"});
      // The folders were written into the image from outside, so the disk is opened anew.
      disk_ = std::make_unique<PosixDisk>(image_, true);
    } else {
      std::cout << "inline folders left out: " << why << "\n";
    }
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ExtInode n = ReadExtInode(*disk_, volume_, InodeOf(path));
    ExtFileMap map = ReadExtFileMap(*disk_, volume_, n);
    // The checksum of a directory block is seeded with the inode's number and generation, so the
    // same block would not match under another directory.
    std::uint32_t seed = ExtInodeChecksumSeed(volume_, n.number, n.generation);
    std::vector<DirRow> live, deleted;
    int indexBlocks = 0;
    if (n.blocksKind == ExtBlocksKind::kInlineData) {
      const std::vector<std::uint8_t> tail = ReadExtInlineTail(*disk_, volume_, n);
      // The first folder fits into the 60 bytes of i_block and must have no tail; for the others
      // kept inline a tail is required.
      EXPECT_EQ(tail.empty(), path == "many/tiny");
      ExtInlineFolder folder = DecodeExtInlineFolder(n.number, n.iBlock, tail, volume_);
      EXPECT_TRUE(folder.problems.empty()) << folder.problems.front();
      bool pastBlock = false;
      for (const ExtInlineEntry& e : folder.entries) {
        (e.entry.deleted ? deleted : live).push_back({e.entry.inode, e.entry.name});
        pastBlock |= e.part == ExtInlinePart::kAttribute;
      }
      EXPECT_EQ(pastBlock, path == "many/wide");
    }
    for (const auto& e : map.extents)
      for (std::uint64_t i = 0; i < e.length; ++i) {
        std::vector<std::uint8_t> block;
        ASSERT_EQ(ReadExtBlock(*disk_, volume_, e.physical + i, block), kStatusOk);
        ExtDirBlock d = DecodeExtDirectoryBlock(block, volume_, volume_.MetadataCsum() ? &seed : nullptr);
        EXPECT_TRUE(d.problems.empty()) << d.problems.front();
        // Only blocks of entries end in the checksum record; the index blocks of an htree keep
        // their checksum elsewhere.
        EXPECT_EQ(d.hasTail, volume_.MetadataCsum() && d.kind == ExtDirBlockKind::kEntries);
        if (d.hasTail) {
          EXPECT_EQ(d.checksumCheck, CrcCheck::kMatches);
        }
        indexBlocks += d.kind != ExtDirBlockKind::kEntries;
        // debugfs gives a deleted entry's inode as 0, whatever the record keeps.
        for (const auto& entry : d.entries) (entry.deleted ? deleted : live).push_back({entry.deleted ? 0 : entry.inode, entry.name});
      }
    // Compared unsorted: the decoder must also give the entries in the order in which debugfs
    // meets them.
    EXPECT_EQ(live, ListedRows(Debugfs("ls -p \"" + path + "\"")));
    // With -d the listing has the deleted entries as well as the live ones. Taking the live ones
    // away leaves the deleted; set_difference needs both sides sorted, which is done on copies.
    std::vector<DirRow> all = ListedRows(Debugfs("ls -p -d \"" + path + "\"")), listedDeleted;
    std::vector<DirRow> liveSorted = live, allSorted = all;
    std::sort(liveSorted.begin(), liveSorted.end());
    std::sort(allSorted.begin(), allSorted.end());
    std::set_difference(allSorted.begin(), allSorted.end(), liveSorted.begin(), liveSorted.end(),
                        std::back_inserter(listedDeleted));
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, listedDeleted);
    if (path == "/") {
      // Makes sure that there was a deleted entry to find, as two empty lists would agree too.
      EXPECT_TRUE(std::any_of(deleted.begin(), deleted.end(), [](const DirRow& r) { return r.name == "deleted.txt"; }));
      EXPECT_TRUE(std::any_of(live.begin(), live.end(), [](const DirRow& r) { return r.name == "Привет мир.txt"; }));
    }
    // 400 names need an htree where the volume has dir_index.
    bool indexed = n.flags & 0x1000;
    EXPECT_EQ(indexed, path == "many" && (volume_.featureCompat & 0x20));
    EXPECT_EQ(n.blocksKind == ExtBlocksKind::kInlineData, path == "many/tiny" || path == "many/wide");
    EXPECT_EQ(indexBlocks > 0, indexed);
  }
}

// The bytes the extents give, drive sectors read from `disk`.
std::vector<std::uint8_t> Contents(DiskServices& disk, ExtentSource& extents) {
  std::vector<std::uint8_t> bytes;
  FileExtent e;
  while (extents.Next(e)) {
    if (e.kind == FileExtent::kBytes) bytes.insert(bytes.end(), e.literal.begin(), e.literal.end());
    if (e.kind == FileExtent::kZeros) bytes.resize(bytes.size() + e.bytes);
    if (e.kind != FileExtent::kSectors) continue;
    // The disk reads whole sectors, so the length is rounded up and the surplus cut off again:
    // 1000 bytes read 2 sectors, of which the first 1000 bytes are kept.
    std::vector<std::uint8_t> sectors((e.bytes + 511) / 512 * 512);
    EXPECT_EQ(disk.ReadSectors(e.sector, static_cast<std::uint32_t>(sectors.size() / 512), sectors.data()), kStatusOk);
    bytes.insert(bytes.end(), sectors.begin(), sectors.begin() + static_cast<std::ptrdiff_t>(e.bytes));
  }
  return bytes;
}

TEST_P(RealExt, FilesAsDebugfsDumpGivesThem) {
  // 100 bytes: inline where the volume has inline_data, 40 of them in the
  // system.data attribute. prealloc.bin: blocks 10 to 20 allocated unwritten
  // in its hole (extents only), their blocks filled with FFh as a used block
  // would be, which the file must not show.
  dir_.WriteFile("mid", PatternBytes(100, 3));
  // 409600 bytes with a single x as the last: all but the final block is a hole, which leaves
  // blocks 10 to 20 free for fallocate.
  dir_.Must("truncate -s 400K pre && printf x | dd of=pre bs=1 seek=409599 conv=notrunc status=none");
  dir_.Must("debugfs -w -R 'write mid mid.bin' '" + image_ + "' >/dev/null 2>&1");
  dir_.Must("debugfs -w -R 'write pre prealloc.bin' '" + image_ + "' >/dev/null 2>&1");
  dir_.Must("debugfs -w -R 'fallocate prealloc.bin 10 20' '" + image_ + "' >/dev/null 2>&1");
  std::smatch uninit;
  // Kept in a variable because the match results point into this text and are read further down.
  const std::string extents = Debugfs("ex prealloc.bin");
  const bool unwritten = std::regex_search(extents, uninit, std::regex("(\\d+) - +\\d+ +(\\d+) +Uninit"));
  // The pattern took the first physical block and the length. For 11 blocks from 5000, 11 blocks
  // of FFh are written over the image from block 5000 on; notrunc keeps the rest of it.
  if (unwritten)
    dir_.Must("head -c " + std::to_string(std::stoull(uninit[2].str()) * volume_.blockSize) +
              " /dev/zero | tr '\\0' '\\377' | dd of='" + image_ + "' bs=" + std::to_string(volume_.blockSize) +
              " seek=" + uninit[1].str() + " conv=notrunc status=none");
  EXPECT_EQ(unwritten, (superblock_.featureIncompat & 0x40) != 0);
  // The image has changed since SetUp, so it is opened again before any decoding.
  disk_ = std::make_unique<PosixDisk>(image_, true);
  bool inlineTail = false;
  for (std::string path : {"/", "small.txt", "mid.bin", "large.bin", "holes.bin", "frag.bin", "prealloc.bin", "many",
                           "many/file_400", "Привет мир.txt"}) {
    SCOPED_TRACE(path);
    const ExtInode n = ReadExtInode(*disk_, volume_, InodeOf("\"" + path + "\""));
    std::unique_ptr<ExtentSource> source = ReadExtFileExtents(*disk_, volume_, n);
    const std::vector<std::uint8_t> saved = Contents(*disk_, *source);
    EXPECT_EQ(source->Stop(), ExtentStop::kNone);
    EXPECT_EQ(source->Size(), n.size);
    dir_.Must("debugfs -R 'dump -p \"" + path + "\" expected' '" + image_ + "' >/dev/null 2>&1");
    // debugfs dumps all 60 bytes of i_block for an inline file shorter than that.
    std::vector<std::uint8_t> expected = ReadFileBytes(dir_.File("expected"));
    if (n.blocksKind == ExtBlocksKind::kInlineData && expected.size() > n.size) expected.resize(n.size);
    EXPECT_EQ(saved, expected);
    // i_block holds 60 bytes, so a longer inline file must have been put together from both
    // places. The check after the loop demands that this happened exactly where the volume has
    // inline_data.
    inlineTail |= n.blocksKind == ExtBlocksKind::kInlineData && n.size > 60;
  }
  EXPECT_EQ(inlineTail, (superblock_.featureIncompat & 0x8000) != 0);
}

INSTANTIATE_TEST_SUITE_P(Images, RealExt, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glim2::test
