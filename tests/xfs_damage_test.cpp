// Damaged XFS structures, made from a sound v5 volume by changing the bytes
// the format documents: each change names the problem the decoder must
// find, and nothing may read past the structure or loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "disk/posix_disk.h"
#include "fs/xfs_ag_headers.h"
#include "fs/xfs_directory.h"
#include "fs/xfs_fields.h"
#include "fs/xfs_file_extents.h"
#include "support/xfs_images.h"

namespace glim2::test {
namespace {

// The structure a case damages. The test's switch uses it to choose where the sound bytes come
// from and which decoder gets them after the change.
enum class Part { kSuperblock, kAgf, kAgi, kAgfl, kFileInode, kBtreeInode, kBmapBlock, kFolderInode, kDirBlock };

// One row of the table: the change is applied to a fresh copy of a sound structure, and the
// problem must then be among those reported. Others may be reported beside it.
struct Damage {
  const char* name;
  Part part;
  // Edits the bytes in place and gets the whole structure, so offsets count from its first byte,
  // not from a fork or a field.
  std::function<void(std::vector<std::uint8_t>&)> change;
  XfsProblem problem;
};

// Only the field itself changes and no checksum is recomputed here, so a changed structure may
// report a CRC mismatch as well as the problem its row names.
void Set(std::vector<std::uint8_t>& b, BeField f, std::uint64_t value) { WriteBe(b, f, value); }

// The first entry of a data block: its name length one past the block.
void LongName(std::vector<std::uint8_t>& b) { b[xfs::kDir3DataHeader + 8] = 0xFF; }

// Rows do not build on each other, since each starts from sound bytes; their order is free.
const Damage kDamages[] = {
    {"superblock magic", Part::kSuperblock, [](auto& b) { b[0] = 'Y'; }, XfsProblem::kBadMagic},
    {"superblock label byte", Part::kSuperblock, [](auto& b) { b[xfs::kSbFname.offset] ^= 1; },
     XfsProblem::kCrcMismatch},
    {"block log", Part::kSuperblock, [](auto& b) { Set(b, xfs::kSbBlockLog, 20); }, XfsProblem::kBadBlockSize},
    {"inode size", Part::kSuperblock, [](auto& b) { Set(b, xfs::kSbInodeSize, 300); }, XfsProblem::kBadInodeSize},
    {"AG count", Part::kSuperblock, [](auto& b) { Set(b, xfs::kSbAgCount, 0); }, XfsProblem::kBadAgGeometry},
    {"root inode", Part::kSuperblock, [](auto& b) { Set(b, xfs::kSbRootIno, ~0ull); }, XfsProblem::kBadRootInode},
    {"version", Part::kSuperblock, [](auto& b) { Set(b, xfs::kSbVersionNum, 0xB4A7); }, XfsProblem::kBadVersion},
    {"AGF sequence", Part::kAgf, [](auto& b) { Set(b, xfs::kAgfSeqNo, 3); }, XfsProblem::kBadSequence},
    {"AGF root past the AG", Part::kAgf, [](auto& b) { Set(b, xfs::kAgfBnoRoot, 0xFFFFFF); }, XfsProblem::kBadRoot},
    {"AGF free list count", Part::kAgf, [](auto& b) { Set(b, xfs::kAgfFlCount, 5000); }, XfsProblem::kBadFreeList},
    {"AGF UUID", Part::kAgf, [](auto& b) { b[xfs::kAgfUuid.offset] ^= 1; }, XfsProblem::kBadUuid},
    {"AGI level 0", Part::kAgi, [](auto& b) { Set(b, xfs::kAgiLevel, 0); }, XfsProblem::kBadRoot},
    {"AGI free count", Part::kAgi, [](auto& b) { Set(b, xfs::kAgiFreeCount, 1u << 30); }, XfsProblem::kBadCount},
    {"AGFL magic", Part::kAgfl, [](auto& b) { b[0] = 0; }, XfsProblem::kBadMagic},
    {"inode magic", Part::kFileInode, [](auto& b) { b[0] = 0; }, XfsProblem::kBadMagic},
    {"inode CRC", Part::kFileInode, [](auto& b) { b[xfs::kDiCrcOffset] ^= 1; }, XfsProblem::kCrcMismatch},
    {"regular file local", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiFormat, 1); }, XfsProblem::kBadFormat},
    {"extents past the fork", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiNextents, 1000); },
     XfsProblem::kBadExtentCount},
    {"fork offset past the inode", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiForkOff, 250); },
     XfsProblem::kBadForkOffset},
    {"inode's own number", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiIno, 7); }, XfsProblem::kBadInodeNumber},
    {"realtime file", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiFlags, xfs::kDiFlagRealtime); },
     XfsProblem::kRealtimeFile},
    {"inode version 2 on v5", Part::kFileInode, [](auto& b) { Set(b, xfs::kDiVersion, 2); },
     XfsProblem::kBadInodeVersion},
    // The root's one pointer given twice: the leaf would be read again. The
    // pointers follow as many keys as the fork, up to the attribute fork, holds.
    {"B+tree leaf met twice", Part::kBtreeInode,
     [](auto& b) {
       // The fork offset is stored in units of 8 bytes from the end of the inode core, and 0 means
       // there is no attribute fork.
       const std::size_t fork = xfs::kDinodeCoreV3, forkOffset = ReadBe(b, xfs::kDiForkOff);
       // Without an attribute fork the data fork runs to the end of the inode, so the size comes
       // from the length of the buffer.
       const std::size_t size = forkOffset != 0 ? forkOffset * 8 : b.size() - fork;
       // After the 4-byte root header there is room for (size - 4) / 16 pairs of an 8-byte key and
       // an 8-byte pointer. The division comes first so that a partial pair is dropped: a 336-byte
       // fork holds 332 / 16 = 20 pairs, and its pointers start 4 + 160 = 164 bytes into the fork.
       const std::size_t pointers = fork + 4 + (size - 4) / 16 * 8;
       // The count must rise to 2 as well, or the copied pointer would lie beyond the records in
       // use.
       Set(b, Within(fork, xfs::kBmdrNumRecs), 2);
       // Fills the second pointer slot with the first pointer. The second key is left as it was.
       std::copy_n(b.begin() + pointers, 8, b.begin() + pointers + 8);
     },
     XfsProblem::kLoop},
    {"B+tree root level", Part::kBtreeInode, [](auto& b) { Set(b, Within(xfs::kDinodeCoreV3, xfs::kBmdrLevel), 12); },
     XfsProblem::kBadLevel},
    {"B+tree block count", Part::kBmapBlock, [](auto& b) { Set(b, xfs::kBbNumRecs, 0xFFFF); }, XfsProblem::kBadCount},
    {"B+tree block owner", Part::kBmapBlock, [](auto& b) { Set(b, xfs::kBbLongOwner, 5); }, XfsProblem::kBadOwner},
    {"B+tree block place", Part::kBmapBlock, [](auto& b) { Set(b, xfs::kBbLongBlkNo, 8); },
     XfsProblem::kBadBlockNumber},
    {"B+tree block magic", Part::kBmapBlock, [](auto& b) { b[3] = 'X'; }, XfsProblem::kBadMagic},
    {"short form count", Part::kFolderInode, [](auto& b) { Set(b, Within(xfs::kDinodeCoreV3, xfs::kSfCount), 200); },
     XfsProblem::kBadEntry},
    {"entry name past the block", Part::kDirBlock, LongName, XfsProblem::kBadEntry},
    {"directory block CRC", Part::kDirBlock, [](auto& b) { b[200] ^= 1; }, XfsProblem::kCrcMismatch},
    // The owner of a v5 data block: after its magic, CRC, block number, LSN and UUID.
    {"directory block owner", Part::kDirBlock,
     [](auto& b) {
       // The fields before the owner take 4 + 4 + 8 + 8 + 16 = 40 bytes, which is 0x28.
       Set(b, BeField{0x28, 8}, 9);
     },
     XfsProblem::kBadOwner},
};

// Position and repeats do not matter, so a decoder may report in whatever order it checks.
bool Has(const std::vector<XfsProblem>& problems, XfsProblem p) {
  return std::find(problems.begin(), problems.end(), p) != problems.end();
}

// gtest builds a new fixture for each test, so each has its own image. Members are destroyed in
// reverse order, which lets the disk go before the directory declared ahead of it.
class XfsDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    GLIM2_NEED_TOOLS("mkfs.xfs", "xfs_db", "xfs_io", "fallocate", "python3", "truncate");
    std::string why;
    image_ = MakeXfsImage(dir_, "xfs.img", "-b size=4096 -i size=512", why);
    if (image_.empty()) GTEST_SKIP() << why;
    disk_ = std::make_unique<PosixDisk>(image_, true);
    // Sized beforehand because the read gets only a bare pointer and cannot grow the vector.
    sb_.resize(512);
    ASSERT_EQ(disk_->ReadSectors(0, 1, sb_.data()), kStatusOk);
    volume_ = XfsVolumeOf(DecodeXfsSuperblock(sb_), 0);
    // The table relies on v5 fields such as CRCs, UUIDs and owners, and on the v3 inode core. A
    // failed assertion here keeps the test body from running.
    ASSERT_TRUE(volume_.Valid() && volume_.v5);
  }
  std::uint64_t InodeOf(const std::string& path) { return XfsInodeOf(dir_, path); }
  // Returns a value, so it has to use EXPECT: gtest's ASSERT macros work only in functions
  // returning void. A failed read is recorded and the caller still goes on.
  std::vector<std::uint8_t> Inode(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadXfsInodeBytes(*disk_, volume_, InodeOf(path), bytes), kStatusOk);
    return bytes;
  }

  TempDir dir_;
  std::string image_;
  std::unique_ptr<PosixDisk> disk_;
  // Stays as read from the volume; the superblock cases change a copy.
  std::vector<std::uint8_t> sb_;
  XfsVolume volume_;
};

TEST_F(XfsDamage, EachChangeIsFoundAndNothingReadsPastIt) {
  const std::uint64_t frag = InodeOf("frag.bin"), many = InodeOf("many");
  const XfsInode fragInode = ReadXfsInode(*disk_, volume_, frag);
  // The B+tree cases need a file whose extent map has outgrown its inode. With a plain extent list
  // they would damage bytes that mean something else.
  ASSERT_EQ(fragInode.format, static_cast<std::uint8_t>(XfsForkFormat::kBtree));
  ASSERT_FALSE(fragInode.bmapRoot.pointers.empty());
  const std::uint64_t bmapBlock = fragInode.bmapRoot.pointers[0];
  const XfsFileMap manyMap = ReadXfsFileMap(*disk_, volume_, ReadXfsInode(*disk_, volume_, many));
  ASSERT_FALSE(manyMap.extents.empty());
  const std::uint64_t dirBlock = manyMap.extents[0].startBlock;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    std::vector<std::uint8_t> bytes;
    switch (d.part) {
      case Part::kSuperblock:
        bytes = sb_;
        d.change(bytes);
        EXPECT_TRUE(Has(DecodeXfsSuperblock(bytes).problems, d.problem));
        // A block log of 20 would mean 1 MiB blocks, above the 64 KiB that XFS allows. Block
        // addresses are worked out from this size, so no usable volume may come of it.
        if (d.problem == XfsProblem::kBadBlockSize) {
          EXPECT_FALSE(XfsVolumeOf(DecodeXfsSuperblock(bytes), 0).Valid());
        }
        break;
      case Part::kAgf:
      case Part::kAgi:
      case Part::kAgfl: {
        // The header sectors of an allocation group follow its superblock copy in the order AGF,
        // AGI, AGFL. Group 1 is used, so the sequence number 3 in the table cannot match.
        const int index = d.part == Part::kAgf ? 1 : d.part == Part::kAgi ? 2 : 3;
        ASSERT_EQ(ReadXfsSector(*disk_, volume_, XfsAgHeaderSector(volume_, 1, index), bytes), kStatusOk);
        d.change(bytes);
        const auto problems = d.part == Part::kAgf   ? DecodeXfsAgf(bytes, volume_, 1).problems
                              : d.part == Part::kAgi ? DecodeXfsAgi(bytes, volume_, 1).problems
                                                     : DecodeXfsAgfl(bytes, volume_, 1).problems;
        EXPECT_TRUE(Has(problems, d.problem));
        break;
      }
      case Part::kFileInode:
      case Part::kBtreeInode:
      case Part::kFolderInode: {
        const char* path = d.part == Part::kFolderInode ? "sf" : d.part == Part::kBtreeInode ? "frag.bin" : "small.txt";
        const std::uint64_t number = InodeOf(path);
        bytes = Inode(path);
        d.change(bytes);
        // Only the copy in memory is damaged. The map and directory readers start from this
        // decoded inode but fetch further blocks from the sound image.
        const XfsInode inode = DecodeXfsInode(bytes, volume_, number);
        const XfsFileMap map = ReadXfsFileMap(*disk_, volume_, inode);
        const XfsDirectory dir = ReadXfsDirectory(*disk_, volume_, inode);
        // A problem may surface at any of the three stages; a leaf met twice, for one, shows only
        // when the tree is walked. All three run in each case, even on an inode already found bad
        // or one that is no directory.
        EXPECT_TRUE(Has(inode.problems, d.problem) || Has(map.problems, d.problem) || Has(dir.problems, d.problem));
        // What is saved of it is never more than its size, however the map reads.
        std::unique_ptr<ExtentSource> source = XfsFileExtents(volume_, inode, map);
        std::uint64_t given = 0;
        // Ends only when the source says so, so a source that went round in circles would hang the
        // test here.
        for (FileExtent e; source->Next(e);) given += e.bytes;
        // An upper bound, not equality, since a damaged map may yield less. No inode row changes
        // the size field, so the limit is the sound one.
        EXPECT_LE(given, inode.size);
        // Block numbers of a realtime file count on the realtime device. Read as blocks of this
        // volume they would give unrelated data, so not one byte may be handed out.
        if (d.problem == XfsProblem::kRealtimeFile) {
          EXPECT_EQ(given, 0u);
          EXPECT_EQ(source->Stop(), ExtentStop::kRunOutsideVolume);
        }
        break;
      }
      case Part::kBmapBlock:
        ASSERT_EQ(ReadXfsBlocks(*disk_, volume_, bmapBlock, 1, bytes), kStatusOk);
        d.change(bytes);
        // The block's own address and the file's inode number are passed as what the header must
        // hold, which is how the rows writing 8 and 5 there are noticed.
        EXPECT_TRUE(Has(DecodeXfsBmapBlock(bytes, volume_, bmapBlock, frag).problems, d.problem));
        break;
      case Part::kDirBlock:
        ASSERT_EQ(ReadXfsBlocks(*disk_, volume_, dirBlock, 1, bytes), kStatusOk);
        d.change(bytes);
        EXPECT_TRUE(Has(DecodeXfsDirBlock(bytes, volume_, dirBlock, many).problems, d.problem));
        break;
    }
  }
}

}  // namespace
}  // namespace glim2::test
