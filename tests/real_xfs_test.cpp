// The XFS decoders on images made by mkfs.xfs (v5 and v4; blocks of 1024
// and 4096 bytes; sectors of 512 and 4096; inodes of 256, 512 and 1024;
// directory blocks of one and of four blocks) and filled through a loop mount: every number checked against
// xfs_db -r, every folder against ls -ai, every file's contents against the
// copy the mount gave.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "editor/tools/sector_owners.h"
#include "editor/tools/xfs_folder.h"
#include "fs/xfs_ag_btree.h"
#include "fs/xfs_ag_headers.h"
#include "fs/xfs_directory.h"
#include "fs/xfs_fields.h"
#include "fs/xfs_file_extents.h"
#include "support/image_program.h"
#include "support/xfs_images.h"

namespace glim2::test {
namespace {

// One mkfs.xfs configuration the tests run on. `options` goes to MakeXfsImage as it stands. `name`
// becomes the suffix of the test's name, so it must be unique in kCases and made of letters,
// digits and underscores, or GoogleTest refuses the suite.
struct XfsCase {
  const char* name;
  const char* options;
};

// GoogleTest finds this by argument-dependent lookup when it prints the parameter of a failed
// test. Without it the report would show the two pointers' raw bytes.
void PrintTo(const XfsCase& c, std::ostream* out) { *out << c.name; }

constexpr XfsCase kCases[] = {
    {"v5_4k_inode512", "-b size=4096 -i size=512"},
    // Extent counts of 64 and 32 bits where the older counts stood.
    {"v5_4k_nrext64", "-b size=4096 -i size=512,nrext64=1"},
    // Sectors of 4 KiB: the AG headers a sector each, the superblock's CRC over all of it.
    {"v5_4k_sector4k", "-b size=4096 -s size=4096 -i size=1024"},
    {"v5_1k_inode512_dir4k", "-b size=1024 -i size=512 -n size=4096"},
    {"v4_1k_inode256", "-m crc=0 -b size=1024 -i size=256"},
    {"v4_4k_inode256", "-m crc=0 -b size=4096 -i size=256"},
};

// xfs_db's number: hex, octal or decimal; "null" as all ones of the field's width.
std::uint64_t DbNumber(const std::string& text, unsigned width) {
  // A width of 4 gives (1 << 32) - 1 = 4294967295, the value ReadBe returns for a 32-bit field
  // full of ones. Width 8 needs its own branch, because shifting a 64-bit value by 64 is
  // undefined.
  if (text == "null") return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
  // Base 0 lets the prefix choose: "0x1f" is 31, "017" is 15 in octal, "17" is seventeen. Text
  // that does not begin with a number makes stoull throw, which fails the test.
  return std::stoull(text, nullptr, 0);
}

// Every field of the table that xfs_db prints a number for, read from `bytes`.
void ExpectFields(std::span<const XfsNamedField> fields, std::span<const std::uint8_t> bytes,
                  const std::map<std::string, std::string>& db, const std::string& what) {
  for (const XfsNamedField& f : fields) {
    // A field that xfs_db does not print, or prints with no value, is passed over. The names in
    // the decoder's table must therefore be spelled as xfs_db spells them to be compared at all.
    // Numbers every image must have are fetched with at() elsewhere, which throws when they are
    // absent.
    auto it = db.find(f.name);
    if (it == db.end() || it->second.empty()) continue;
    EXPECT_EQ(ReadBe(bytes, f.field), DbNumber(it->second, f.field.width)) << what << " " << f.name;
  }
}

// A folder entry reduced to what ls -ai tells. The defaulted comparison orders by inode, then by
// name, so a std::set of rows compares two listings whatever order they came in, and two names of
// one inode stay two rows.
struct Row {
  std::uint64_t inode;
  std::string name;
  auto operator<=>(const Row&) const = default;
};

// Each test of each case gets a fixture, and so an image, of its own: a test may overwrite blocks
// of the image without disturbing the others. SetUp makes the image and Open reads from it the
// state the tests share. The helpers ask xfs_db for the expected side, while the decoders under
// test read through `disk_`.
class RealXfs : public ::testing::TestWithParam<XfsCase> {
 protected:
  void SetUp() override {
    GLIM2_NEED_TOOLS("mkfs.xfs", "xfs_db", "xfs_io", "fallocate", "python3", "truncate");
    std::string why;
    image_ = MakeXfsImage(dir_, "xfs.img", GetParam().options, why);
    // An empty path means the image could not be made here, with the reason in `why`. That skips
    // the test instead of failing it, and since the skip returns from SetUp, neither Open nor the
    // test body runs.
    if (image_.empty()) GTEST_SKIP() << why;
    Open();
  }
  // Brings the members in step with the image as it is now: the disk, the superblock decoded and
  // raw, and the volume derived from it. A test that changes the image from outside must call this
  // again before it reads.
  void Open() {
    disk_ = std::make_unique<PosixDisk>(image_, true);
    superblock_ = ReadXfsSuperblock(*disk_, 0);
    // The superblock's CRC and fields belong to one sector of the file system's size, while the
    // disk is read in units of 512: a 4096-byte sector takes 8 of them. The floor of 512 keeps the
    // read at one whole sector even if the decoded size is smaller.
    sbBytes_.resize(std::max<std::size_t>(512, superblock_.sectorSize));
    ASSERT_EQ(disk_->ReadSectors(0, static_cast<std::uint32_t>(sbBytes_.size() / 512), sbBytes_.data()), kStatusOk);
    volume_ = XfsVolumeOf(superblock_, 0);
    ASSERT_TRUE(volume_.Valid());
  }
  // Filled through a mount: with the fragmented and the preallocated file, and the times stat gave.
  bool Mounted() const { return dir_.Run("test -e mounted").status == 0; }
  std::string Db(const std::vector<std::string>& commands) { return XfsDb(dir_, image_, commands); }
  std::uint64_t InodeOf(const std::string& path) { return XfsInodeOf(dir_, path); }
  // "data offset O startblock S (A/B) count C flag F" of xfs_db's bmap, as extents.
  std::vector<XfsExtent> DbBmap(std::uint64_t inode) {
    // The result keeps xfs_db's order, and lines that do not match are dropped, so an inode
    // without mapped blocks gives an empty list.
    std::vector<XfsExtent> extents;
    std::istringstream lines(Db({"inode " + std::to_string(inode), "bmap -d"}));
    // From "data offset 8 startblock 1048 (1/24) count 4 flag 1" the groups give file block 8,
    // file system block 1048, allocation group 1, block 24 in it, 4 blocks long, unwritten. xfs_db
    // does not print the block counted from the volume's start, so the inode test works that out
    // separately.
    const std::regex line("data offset (\\d+) startblock (\\d+) \\((\\d+)/(\\d+)\\) count (\\d+) flag (\\d)");
    std::smatch m;
    for (std::string text; std::getline(lines, text);)
      if (std::regex_search(text, m, line))
        extents.push_back({std::stoull(m[1]), std::stoull(m[2]), static_cast<std::uint32_t>(std::stoul(m[3])),
                           static_cast<std::uint32_t>(std::stoul(m[4])), 0,
                           static_cast<std::uint32_t>(std::stoul(m[5])), m[6] == "1"});
    return extents;
  }
  // Drains an extent source into the bytes a reader of the file would see. The source is consumed
  // on the way, so anything asked of it about how the reading ended has to be asked afterwards.
  std::vector<std::uint8_t> Contents(ExtentSource& source) {
    std::vector<std::uint8_t> bytes;
    for (FileExtent e; source.Next(e);) {
      // Disk reads take whole sectors: an extent of 700 bytes is read as 1024, and only the first
      // 700 are appended. The buffer starts as zeros, which is already the answer for an extent
      // that is neither on sectors nor literal, such as a hole.
      std::vector<std::uint8_t> part(e.kind == FileExtent::kSectors ? (e.bytes + 511) / 512 * 512 : e.bytes, 0);
      if (e.kind == FileExtent::kSectors) {
        EXPECT_EQ(disk_->ReadSectors(e.sector, static_cast<std::uint32_t>(part.size() / 512), part.data()), kStatusOk);
      }
      if (e.kind == FileExtent::kBytes) part.assign(e.literal.begin(), e.literal.end());
      bytes.insert(bytes.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(e.bytes));
    }
    return bytes;
  }

  // Members are destroyed in reverse order, so `disk_` lets go of the image before `dir_` goes.
  // Keep the directory declared first.
  TempDir dir_;
  std::string image_;
  std::unique_ptr<PosixDisk> disk_;
  std::vector<std::uint8_t> sbBytes_;
  XfsSuperblock superblock_;
  XfsVolume volume_;
};

// Works from the outside in: the superblock, then for each allocation group its headers, its free
// list, the totals of its whole trees, and last the single records of the trees' roots.
TEST_P(RealXfs, SuperblockAndAgHeadersAsXfsDbPrintsThem) {
  const auto sb = XfsDbPrint(dir_, image_, "sb 0");
  ExpectFields(XfsSuperblockFields(), sbBytes_, sb, "sb");
  const XfsSuperblock& s = superblock_;
  EXPECT_TRUE(s.problems.empty());
  // ExpectFields above checked the table of raw fields; this checks the decoded structure, which
  // fills its members separately. at() makes each of these names compulsory in xfs_db's output.
  const std::pair<const char*, std::uint64_t> decoded[] = {
      {"blocksize", s.blockSize}, {"dblocks", s.dataBlocks},    {"agcount", s.agCount},
      {"agblocks", s.agBlocks},   {"inodesize", s.inodeSize},   {"inopblock", s.inodesPerBlock},
      {"rootino", s.rootInode},   {"logstart", s.logStart},     {"logblocks", s.logBlocks},
      {"icount", s.inodeCount},   {"ifree", s.freeInodes},      {"fdblocks", s.freeDataBlocks},
      {"sectsize", s.sectorSize}, {"dirblklog", s.dirBlockLog}, {"versionnum", s.versionNum}};
  for (auto [name, value] : decoded) EXPECT_EQ(value, DbNumber(sb.at(name), 8)) << name;
  EXPECT_EQ(s.uuid, sb.at("uuid"));
  EXPECT_EQ(s.label, "GLIM2XFS");
  EXPECT_EQ(s.crcCheck, s.V5() ? CrcCheck::kMatches : CrcCheck::kNotChecked);
  // If the CRC's bytes stand as 12 34 56 78, the little-endian reading is 0x78563412 while xfs_db
  // prints 0x12345678, hence the swap.
  if (s.V5()) {
    // xfs_db prints the little-endian CRC as the bytes stand, most significant first.
    EXPECT_EQ(__builtin_bswap32(s.crc), DbNumber(sb.at("crc"), 4));
  }
  // xfs_db's "version": "versionnum [0xb4a5+0x18a] = V5,NLINK,DIRV2,...".
  std::string version = Db({"version"});
  // Keeps what follows " = " on the first line and splits it at the commas. Both sides become
  // sets, so the order in which the feature names are listed does not matter, but a name missing
  // or extra on either side fails.
  version = version.substr(version.find(" = ") + 3);
  std::set<std::string> dbNames;
  std::istringstream words(version.substr(0, version.find('\n')));
  for (std::string word; std::getline(words, word, ',');) dbNames.insert(word);
  const std::vector<std::string> names = XfsFeatureNames(s);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), dbNames);

  for (std::uint32_t ag = 0; ag < s.agCount; ++ag) {
    SCOPED_TRACE("AG " + std::to_string(ag));
    std::vector<std::uint8_t> agf, agi, agfl;
    // The index counts file system sectors from the start of the group: 0 is the superblock or its
    // copy, 1 the AGF, 2 the AGI. The raw bytes are read here for the field tables;
    // ReadXfsAgHeaders below reads the same headers again to decode them.
    ASSERT_EQ(ReadXfsSector(*disk_, volume_, XfsAgHeaderSector(volume_, ag, 1), agf), kStatusOk);
    ASSERT_EQ(ReadXfsSector(*disk_, volume_, XfsAgHeaderSector(volume_, ag, 2), agi), kStatusOk);
    ExpectFields(XfsAgfFields(), agf, XfsDbPrint(dir_, image_, "agf " + std::to_string(ag)), "agf");
    const auto dbAgi = XfsDbPrint(dir_, image_, "agi " + std::to_string(ag));
    ExpectFields(XfsAgiFields(), agi, dbAgi, "agi");
    const XfsAgHeaders h = ReadXfsAgHeaders(*disk_, volume_, ag);
    EXPECT_TRUE(h.agf.problems.empty() && h.agi.problems.empty() && h.agfl.problems.empty());
    const CrcCheck checked = s.V5() ? CrcCheck::kMatches : CrcCheck::kNotChecked;
    EXPECT_EQ(h.agf.crcCheck, checked);
    EXPECT_EQ(h.agi.crcCheck, checked);
    EXPECT_EQ(h.agfl.crcCheck, checked);
    EXPECT_EQ(h.agi.root, DbNumber(dbAgi.at("root"), 4));
    EXPECT_EQ(h.agf.length, XfsAgLength(volume_, ag));
    // The free list as xfs_db lists its slots: "bno[0-118] = 0:null 1:6 2:7 ...".
    std::string list = Db({"agfl " + std::to_string(ag), "print bno"});
    std::map<std::uint64_t, std::uint64_t> slots;
    // The colon between two numbers is what marks a slot, so the range in "bno[0-118]" is not
    // taken for one.
    const std::regex slot("(\\d+):(\\d+|null)");
    for (std::sregex_iterator it(list.begin(), list.end(), slot), end; it != end; ++it)
      slots[std::stoull((*it)[1])] = DbNumber((*it)[2], 4);
    // Must hold before the walk below, which wraps at the number of slots: with a different count
    // it would wrap in another place than the decoder does.
    ASSERT_EQ(slots.size(), h.agfl.slots.size());
    std::vector<std::uint64_t> expected;
    // The free list is a ring. With 119 slots, a first slot of 117 and a count of 4, the blocks in
    // use are those in slots 117, 118, 0 and 1. Slots outside that stretch may hold stale numbers
    // and are not expected.
    for (std::uint32_t n = 0, at = h.agf.flFirst; n < h.agf.flCount; ++n, at = (at + 1) % slots.size())
      expected.push_back(slots[at]);
    const std::vector<std::uint32_t> blocks = XfsFreeListBlocks(h.agfl, h.agf);
    EXPECT_EQ(std::vector<std::uint64_t>(blocks.begin(), blocks.end()), expected);
    // The whole trees: the free runs by block and by size are the same runs,
    // their blocks the AGF's free count, the longest its longest; the inode
    // chunks hold the AGI's inodes and free inodes.
    const XfsAgTreeRecords byBlock =
        ReadXfsAgTree(*disk_, volume_, XfsAgTree::kByBlock, ag, h.agf.bnoRoot, h.agf.bnoLevel);
    const XfsAgTreeRecords bySize =
        ReadXfsAgTree(*disk_, volume_, XfsAgTree::kBySize, ag, h.agf.cntRoot, h.agf.cntLevel);
    const XfsAgTreeRecords inodes = ReadXfsAgTree(*disk_, volume_, XfsAgTree::kInodes, ag, h.agi.root, h.agi.level);
    EXPECT_TRUE(byBlock.problems.empty() && bySize.problems.empty() && inodes.problems.empty());
    // The two trees hold the same runs in different orders, one by starting block and the other by
    // length, so they can be compared only as sets.
    auto runs = [](const XfsAgTreeRecords& r) {
      std::set<std::pair<std::uint32_t, std::uint32_t>> set;
      for (const XfsFreeExtent& e : r.freeExtents) set.insert({e.startBlock, e.blockCount});
      return set;
    };
    EXPECT_EQ(runs(byBlock), runs(bySize));
    // The sums come from the tree by block alone, since the sets were just compared. Inodes are
    // added up from each chunk's own count and not as 64 a chunk, because a sparse chunk may have
    // only part of its inodes allocated.
    std::uint64_t free = 0, longest = 0, allocated = 0, freeInodes = 0;
    for (const XfsFreeExtent& e : byBlock.freeExtents)
      free += e.blockCount, longest = std::max<std::uint64_t>(longest, e.blockCount);
    for (const XfsInodeChunk& c : inodes.chunks) allocated += c.count, freeInodes += c.freeCount;
    EXPECT_EQ(free, h.agf.freeBlocks);
    EXPECT_EQ(longest, h.agf.longest);
    EXPECT_EQ(allocated, h.agi.count);
    EXPECT_EQ(freeInodes, h.agi.freeCount);
    // The trees' roots, leaves on volumes this small: their records as xfs_db prints them,
    // "1:[31,1]" for free space, "1:[128,0,64,51,0xffffffffffffe000]" for inodes.
    const struct {
      // `header` is the xfs_db command that opens the group's header, and `root` the field in it
      // that points to the tree. Both are used to steer xfs_db to the block that `block` and
      // `level` describe for the decoder.
      XfsAgTree tree;
      std::string header, root;
      std::uint32_t block, level;
    } trees[] = {{XfsAgTree::kByBlock, "agf", "bnoroot", h.agf.bnoRoot, h.agf.bnoLevel},
                 {XfsAgTree::kBySize, "agf", "cntroot", h.agf.cntRoot, h.agf.cntLevel},
                 {XfsAgTree::kInodes, "agi", "root", h.agi.root, h.agi.level},
                 {XfsAgTree::kFreeInodes, "agi", "free_root", h.agi.freeRoot, h.agi.freeLevel}};
    for (const auto& t : trees) {
      // Level 1 means the root is itself a leaf and holds records. A taller tree's root holds keys
      // and pointers, which "print recs" would not list, so it is left to the whole-tree checks
      // above.
      if (t.level != 1) continue;  // v4 here has no free-inode tree
      SCOPED_TRACE(t.root);
      std::vector<std::uint8_t> bytes;
      // A file system block number carries the group in its high bits: with agBlockLog 10, block 5
      // of group 2 is (2 << 10) | 5 = 2053. It is not a count of blocks from the volume's start.
      ASSERT_EQ(ReadXfsBlocks(*disk_, volume_, (std::uint64_t{ag} << volume_.agBlockLog) | t.block, 1, bytes),
                kStatusOk);
      const XfsAgBtreeBlock block = DecodeXfsAgBtreeBlock(bytes, volume_, t.tree, ag, t.block);
      EXPECT_TRUE(block.problems.empty());
      std::vector<std::vector<std::uint64_t>> ours, theirs;
      for (const XfsFreeExtent& e : block.freeExtents) ours.push_back({e.startBlock, e.blockCount});
      // With sparse inodes a record has five values, otherwise three, and the list must have
      // xfs_db's shape to compare equal. In the example above, the mask 0xffffffffffffe000 has its
      // low 13 bits clear: inodes 128 to 140 are in use and the other 51 are free, which is the
      // record's free count.
      for (const XfsInodeChunk& c : block.chunks)
        ours.push_back(volume_.sparseInodes
                           ? std::vector<std::uint64_t>{c.startIno, c.holeMask, c.count, c.freeCount, c.freeMask}
                           : std::vector<std::uint64_t>{c.startIno, c.freeCount, c.freeMask});
      // The three commands must go to one xfs_db session in this order: each moves the current
      // position from which the next one starts.
      const std::string printed = Db({t.header + " " + std::to_string(ag), "addr " + t.root, "print recs"});
      // Takes what stands between the brackets after "n:", which leaves out a heading such as
      // "recs[1-2]". The values are then read in base 0, since the masks are printed in hex and
      // the rest in decimal.
      const std::regex record("\\d+:\\[([^\\]]*)\\]");
      for (std::sregex_iterator it(printed.begin(), printed.end(), record), end; it != end; ++it) {
        std::istringstream values((*it)[1]);
        theirs.emplace_back();
        for (std::string value; std::getline(values, value, ',');)
          theirs.back().push_back(std::stoull(value, nullptr, 0));
      }
      EXPECT_EQ(ours, theirs);
      EXPECT_EQ(block.numRecs, theirs.size());
    }
  }
}

TEST_P(RealXfs, InodesAndTheirMapsAsXfsDbPrintsThem) {
  // Gathers the data fork formats met over all the paths, so that the check at the end can tell
  // that every form was really exercised and not only that nothing failed.
  std::set<std::uint8_t> formats;
  std::ifstream times(dir_.File("times.txt"));
  std::map<std::uint64_t, std::vector<std::int64_t>> statTimes;
  // Each record is an inode number and four times in seconds: access, modification, change and
  // creation. A "-" becomes 0 so that the later ones keep their places. If the file is not there
  // the map stays empty, and the comparison with stat is passed over for every inode.
  for (std::uint64_t number; times >> number;) {
    std::vector<std::int64_t>& t = statTimes[number];
    for (int i = 0; i < 4; ++i) {
      std::string word;
      times >> word;
      t.push_back(word == "-" ? 0 : std::stoll(word));
    }
  }
  std::vector<std::string> paths{".", "small.txt", "frag.bin", "sparse.bin", "sf", "blk", "many", "link", "longlink"};
  if (Mounted()) paths.push_back("prealloc.bin");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::uint64_t number = InodeOf(path);
    const std::string n = std::to_string(number);
    const XfsInodePlace place = LocateXfsInode(volume_, number);
    // Each convert answers with a pair such as "0x80 (128)". The answers come in the order of the
    // commands: group, block in the group, index in the block, byte on the volume. Only the hex
    // half is kept, and exactly four pairs are required before they are compared.
    const std::string where = Db({"convert inode " + n + " agno", "convert inode " + n + " agblock",
                                  "convert inode " + n + " inoidx", "convert inode " + n + " byte"});
    std::istringstream said(where);
    std::vector<std::uint64_t> parts;
    for (std::string hex, decimal; said >> hex >> decimal;) parts.push_back(std::stoull(hex, nullptr, 16));
    ASSERT_EQ(parts.size(), 4u) << where;
    // The volume starts at sector 0 of the image, so the decoder's sector and byte together give
    // the same absolute byte as xfs_db's.
    EXPECT_EQ((std::vector<std::uint64_t>{place.ag, place.agBlock, place.index,
                                          static_cast<std::uint64_t>(place.sector) * 512 + place.byte}),
              parts);

    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadXfsInodeBytes(*disk_, volume_, number, bytes), kStatusOk);
    const XfsInode inode = DecodeXfsInode(bytes, volume_, number);
    const auto db = XfsDbPrint(dir_, image_, "inode " + n);
    ExpectFields(XfsInodeCoreFields(inode), bytes, db, "inode");
    EXPECT_TRUE(inode.problems.empty());
    EXPECT_EQ(inode.crcCheck, volume_.v5 ? CrcCheck::kMatches : CrcCheck::kNotChecked);
    EXPECT_EQ(inode.bigtime, volume_.v5 && superblock_.Bigtime());
    EXPECT_EQ(inode.modifyTime.nanoseconds, DbNumber(db.at("core.mtime.nsec"), 4));
    if (auto t = statTimes.find(number); t != statTimes.end()) {
      EXPECT_EQ(inode.accessTime.seconds, t->second[0]);
      EXPECT_EQ(inode.modifyTime.seconds, t->second[1]);
      EXPECT_EQ(inode.changeTime.seconds, t->second[2]);
      // A v4 inode has no creation time on disk, so stat's fourth value has nothing to be compared
      // with there.
      if (volume_.v5) {
        EXPECT_EQ(inode.createTime.seconds, t->second[3]);
      }
    }
    formats.insert(inode.format);

    const XfsFileMap map = ReadXfsFileMap(*disk_, volume_, inode);
    EXPECT_TRUE(map.problems.empty());
    const std::vector<XfsExtent> expected = DbBmap(number);
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(map.extents.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const XfsExtent &e = map.extents[i], &x = expected[i];
      EXPECT_EQ(std::tie(e.fileOffset, e.startBlock, e.ag, e.agBlock, e.length, e.unwritten),
                std::tie(x.fileOffset, x.startBlock, x.ag, x.agBlock, x.length, x.unwritten))
          << "extent " << i;
      // Groups need not be a power of two long. With agBlocks 1000 and agBlockLog 10, block 24 of
      // group 1 is file system block 1048 but block 1024 counted from the volume's start.
      EXPECT_EQ(e.linearBlock, std::uint64_t{x.ag} * volume_.agBlocks + x.agBlock);
    }
    // In this format the fork in the inode holds only the root of the extent tree. xfs_db names
    // that fork by inode version, u3 for v5 and u for v4.
    if (inode.format == static_cast<std::uint8_t>(XfsForkFormat::kBtree)) {
      const std::string prefix = volume_.v5 ? "u3.bmbt." : "u.bmbt.";
      EXPECT_EQ(inode.bmapRoot.level, DbNumber(db.at(prefix + "level"), 2));
      EXPECT_EQ(inode.bmapRoot.numRecs, DbNumber(db.at(prefix + "numrecs"), 2));
    }
  }
  // Local (folders, link), extents, and a B+tree: many/'s blocks, and
  // through a mount frag.bin's 150 records, past what any inode holds.
  EXPECT_EQ(formats, (std::set<std::uint8_t>{1, 2, 3}));
}

TEST_P(RealXfs, FoldersAsLsListsThem) {
  std::set<XfsDirBlockKind> kinds;
  for (const char* path : {".", "sf", "blk", "many"}) {
    SCOPED_TRACE(path);
    std::set<Row> listed;
    std::uint64_t parent = 0;
    // The root's listing is saved as ls-root.txt, the others under the folder's own name. `path`
    // is compared through std::string because == on two char pointers would compare addresses.
    std::ifstream ls(dir_.File(std::string("ls-") + (path == std::string(".") ? "root" : path) + ".txt"));
    // Words are split at blanks, so a name with a space in it would put the whole listing out of
    // step. The names in the test folders must have none.
    for (std::string number, name; ls >> number >> name;) {
      if (name == "..") parent = std::stoull(number);
      if (name != "." && name != "..") listed.insert({std::stoull(number), name});
    }
    const XfsInode inode = ReadXfsInode(*disk_, volume_, InodeOf(path));
    if (path == std::string(".")) parent = inode.number;  // the root is its own parent; ls saw the mount point's
    const XfsDirectory dir = ReadXfsDirectory(*disk_, volume_, inode);
    EXPECT_TRUE(dir.problems.empty());
    std::set<Row> read;
    for (const XfsDirEntry& e : dir.entries)
      if (e.name != "." && e.name != "..") read.insert({e.inode, e.name});
    EXPECT_EQ(read, listed);
    EXPECT_EQ(dir.parent, parent);
    // A short-form folder lives inside its inode and has no blocks to decode. kUnknown is put in
    // the set to stand for it, and the final check on `kinds` counts on that.
    if (inode.format == static_cast<std::uint8_t>(XfsForkFormat::kLocal)) {
      kinds.insert(XfsDirBlockKind::kUnknown);  // the short form
      continue;
    }
    // Every block of the folder: its data blocks, then the leaf or node index and the free index.
    const XfsFileMap map = ReadXfsFileMap(*disk_, volume_, inode);
    // With 4096-byte folder blocks on 1024-byte blocks this is 4, so an extent of 8 blocks is
    // decoded at 0 and at 4. The step relies on extents that begin on a folder block boundary and
    // hold whole folder blocks.
    const std::uint32_t perDirBlock = volume_.dirBlockSize / volume_.blockSize;
    for (const XfsExtent& e : map.extents)
      for (std::uint64_t b = 0; b < e.length; b += perDirBlock) {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ReadXfsBlocks(*disk_, volume_, e.startBlock + b, perDirBlock, bytes), kStatusOk);
        const XfsDirBlock block = DecodeXfsDirBlock(bytes, volume_, e.startBlock + b, inode.number);
        EXPECT_TRUE(block.problems.empty()) << "block " << e.fileOffset + b;
        EXPECT_EQ(block.crcCheck, volume_.v5 ? CrcCheck::kMatches : CrcCheck::kNotChecked);
        kinds.insert(block.kind);
        // The place in the folder's address space tells the role of a block: entries lie below the
        // leaf offset, the hash index from there on, and the free index from the free offset up.
        const std::uint64_t offset = (e.fileOffset + b) * volume_.blockSize;
        if (offset >= xfs::kDirFreeOffset) {
          EXPECT_EQ(block.kind, XfsDirBlockKind::kFree);
        }
        // A folder exactly one folder block long keeps its entries and their hash index in that
        // same block, so there must be one hash for each entry, "." and ".." included.
        if (offset < xfs::kDirLeafOffset && inode.size == volume_.dirBlockSize) {
          EXPECT_EQ(block.kind, XfsDirBlockKind::kBlock);
          EXPECT_EQ(block.hashes.size(), dir.entries.size());
        }
      }
  }
  // The short form, the block form (blk/ on 4 KiB blocks; the leaf form on
  // smaller ones), and many/'s node form: data blocks, its index node, its
  // leaves and free index.
  for (XfsDirBlockKind kind : {XfsDirBlockKind::kUnknown, XfsDirBlockKind::kData, XfsDirBlockKind::kNode,
                               XfsDirBlockKind::kLeafN, XfsDirBlockKind::kFree})
    EXPECT_TRUE(kinds.count(kind)) << static_cast<int>(kind);
  EXPECT_TRUE(kinds.count(XfsDirBlockKind::kBlock) || kinds.count(XfsDirBlockKind::kLeaf1));
}

TEST_P(RealXfs, FilesAsTheMountGaveThem) {
  // prealloc.bin's unwritten blocks filled with FFh, as a used block would
  // be: the file must show zeros there all the same.
  std::vector<std::string> paths{"small.txt", "frag.bin", "sparse.bin", "link", "longlink"};
  if (Mounted()) paths.push_back("prealloc.bin");
  // Counts the extents overwritten, so the check after the loop can prove that a mounted image did
  // have unwritten blocks. Without a mount there is no prealloc.bin, and the count must stay 0.
  int unwritten = 0;
  for (const XfsExtent& e : Mounted() ? DbBmap(InodeOf("prealloc.bin")) : std::vector<XfsExtent>{}) {
    if (!e.unwritten) continue;
    ++unwritten;
    // dd seeks in blocks from the start of the image, so the group and block are turned into a
    // plain count; the file system block number would miss the place in any group but the first.
    // conv=notrunc keeps dd from cutting the image off after the blocks it writes.
    const std::uint64_t linear = std::uint64_t{e.ag} * volume_.agBlocks + e.agBlock;
    dir_.Must("head -c " + std::to_string(std::uint64_t{e.length} * volume_.blockSize) +
              " /dev/zero | tr '\\0' '\\377' | dd of='" + image_ + "' bs=" + std::to_string(volume_.blockSize) +
              " seek=" + std::to_string(linear) + " conv=notrunc status=none");
  }
  EXPECT_EQ(unwritten > 0, Mounted());
  // dd changed the image behind the disk opened in SetUp, so everything is opened and read anew
  // before the files are compared.
  Open();
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const XfsInode inode = ReadXfsInode(*disk_, volume_, InodeOf(path));
    std::unique_ptr<ExtentSource> source = ReadXfsFileExtents(*disk_, volume_, inode);
    EXPECT_EQ(source->Size(), inode.size);
    std::vector<std::uint8_t> expected = ReadFileBytes(dir_.File("ref/" + path));
    if (inode.IsSymlink()) expected.pop_back();  // readlink's line end
    EXPECT_EQ(Contents(*source), expected);
    // Asked after Contents has run the source to its end, so that it speaks for the whole file and
    // not just for its first extent.
    EXPECT_EQ(source->Stop(), ExtentStop::kNone);
  }
}

// What the folder view, the path, the name search, the folder save and the
// owner question read of XFS: each folder as ls -ai lists it, with the kinds
// and sizes of its inodes, and a file's bytes as the volume holds them.
TEST_P(RealXfs, FoldersAndFilesAsTheFolderViewReadsThem) {
  for (const char* path : {".", "sf", "blk", "many"}) {
    SCOPED_TRACE(path);
    std::set<Row> listed;
    std::ifstream ls(dir_.File(std::string("ls-") + (path == std::string(".") ? "root" : path) + ".txt"));
    for (std::string number, name; ls >> number >> name;)
      if (name != "." && name != "..") listed.insert({std::stoull(number), name});
    const FolderListing listing = ListXfsFolder(*disk_, volume_, InodeOf(path));
    EXPECT_TRUE(listing.problems.empty());
    std::set<Row> read;
    // Counted apart from the names: the short form stores no "." or ".." entries, only the
    // parent's inode number, so the listing has to supply both itself.
    int dots = 0;
    for (const FolderEntry& e : listing.entries) {
      if (e.dots) ++dots;
      if (!e.dots) read.insert({e.number, e.hostName});
      if (e.hostName == "sf" || e.hostName == "many") {
        EXPECT_TRUE(e.Folder()) << e.hostName;
      }
      if (e.hostName == "link") {
        EXPECT_EQ(e.kind, FolderEntryKind::kLink);
      }
    }
    EXPECT_EQ(dots, 2) << "\".\" and \"..\" in every form";
    EXPECT_EQ(read, listed);
  }
  for (const char* name : {"small.txt", "frag.bin", "sparse.bin"}) {
    SCOPED_TRACE(name);
    // A refused file comes back with no extents and the reason in `refusal`. The check is fatal
    // because the next line dereferences the pointer.
    FileSource source = XfsFileSource(*disk_, volume_, InodeOf(name));
    ASSERT_NE(source.extents, nullptr) << source.refusal;
    EXPECT_EQ(Contents(*source.extents), ReadFileBytes(dir_.File(std::string("ref/") + name)));
  }
}

// Shift-F6 on XFS: a file's sector named with its path and byte range where
// xfs_db's bmap and convert put it, a copy of the superblock where convert
// puts allocation group 1.
TEST_P(RealXfs, TheOwnerOfASectorAsXfsDbPlacesIt) {
  ImageProgram image(image_);
  // The volume is entered in the program's list by hand, since `ask` below only moves the current
  // sector and puts the question, without first opening the volume on screen.
  Remember(image.program.volumes, {volume_.firstSector, volume_.lastSector, volume_});
  // The answer comes in CP866 and is turned into UTF-8, the encoding of the literals it is
  // searched for.
  auto ask = [&](SectorNumber sector) {
    image.program.viewer.currentSector = sector;
    return StreamUtf8FromCp866(AskSectorOwner(image.program));
  };
  // xfs_db answers as in "0x60 (96)"; the number after the bracket is read and stoll stops at the
  // closing one. A daddr counts 512-byte units from the volume's start, which here is also the
  // sector of the image.
  auto daddr = [&](std::uint32_t ag, std::uint32_t agBlock) {
    std::string said = Db({"convert agno " + std::to_string(ag) + " agbno " + std::to_string(agBlock) + " daddr"});
    return static_cast<SectorNumber>(std::stoll(said.substr(said.find('(') + 1)));
  };
  for (const char* name : {"small.txt", "frag.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<XfsExtent> extents = DbBmap(InodeOf(name));
    ASSERT_FALSE(extents.empty());
    // The last extent gives a byte offset other than 0 when the file has several: one starting at
    // file block 298 with 4096-byte blocks must be named from byte 1220608. Only the start of the
    // range is checked.
    const XfsExtent& e = extents.back();
    const std::string said = ask(daddr(e.ag, e.agBlock));
    EXPECT_NE(said.find(std::string(": файл /") + name + ", байты " + std::to_string(e.fileOffset * volume_.blockSize)),
              std::string::npos)
        << said;
  }
  EXPECT_NE(ask(0).find(": суперблок"), std::string::npos);
  auto converted = [&](const std::string& from) {
    std::string said = Db({"convert " + from + " daddr"});
    return static_cast<SectorNumber>(std::stoll(said.substr(said.find('(') + 1)));
  };
  const std::string inode = std::to_string(InodeOf("small.txt"));
  EXPECT_NE(ask(converted("inode " + inode)).find(": таблица inode (inode "), std::string::npos)
      << ask(converted("inode " + inode));
  // The superblock gives the log's start as a file system block number, with the group in its high
  // bits, so it is converted as an fsblock.
  const std::string logStart = XfsDbPrint(dir_, image_, "sb 0").at("logstart");
  EXPECT_NE(ask(converted("fsblock " + logStart)).find(": журнал"), std::string::npos);
  // Copies of the superblock stand at the start of the groups after the first, so a volume with
  // one group has none to ask about.
  if (volume_.agCount > 1) {
    EXPECT_NE(ask(daddr(1, 0)).find(": копия суперблока (группа 1)"), std::string::npos) << ask(daddr(1, 0));
  }
}

// Runs every TEST_P above once for each case and names the runs after it, as in
// Images/RealXfs.FoldersAsLsListsThem/v4_1k_inode256, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Images, RealXfs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glim2::test
