// The ext decoders on hostile bytes: each damage a table row, with what the
// decoder must then say, and that it reads nothing outside the block and
// ends on loops. The sound structures are checked on real images in
// real_ext_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/cp866.h"
#include "base/crc32.h"
#include "disk/memory_disk.h"
#include "fs/ext_directory.h"
#include "fs/ext_extents.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_inline_data.h"
#include "fs/ext_fields.h"
#include "fs/ext_group_descriptor.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

// The decoders' messages are held in CP866, so the UTF-8 expectation is converted before the
// search. A substring is enough: the test names the part of the message that matters and other
// problems may stand beside it.
bool Says(const std::vector<std::string>& problems, std::string_view utf8) {
  std::string text = Cp866FromUtf8(utf8);
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

// A 1 KiB-block volume of 64 blocks at sector 0 of the drive.
ExtVolume SmallVolume() {
  // 64 blocks of 1 KiB take 128 sectors, hence lastSector 127, and block b begins at sector 2b.
  // The tests below use that rule to place blocks on the disk. A block number of 64 or more lies
  // outside the volume.
  ExtVolume v;
  v.firstSector = 0;
  v.lastSector = 127;
  v.blockSize = 1024;
  v.blocksCount = 64;
  v.firstDataBlock = 1;
  v.blocksPerGroup = 8192;
  v.inodesPerGroup = 16;
  v.inodesCount = 16;
  v.inodeSize = 128;
  v.descSize = 32;
  v.groupCount = 1;
  v.featureIncompat = ext::kIncompatFileType | ext::kIncompatExtents;
  return v;
}

TEST(ExtChecksums, Crc32cAsPublished) {
  const std::string digits = "123456789";
  // Crc32c is held to the check value of the Castagnoli polynomial for the digits 1 to 9, which
  // includes the final inversion. ExtChecksum takes the running register as its first argument and
  // hands it back uninverted.
  EXPECT_EQ(Crc32c({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0xE3069283u);
  // ext4 keeps the register uninverted: from ~0 over nothing it stays ~0.
  EXPECT_EQ(ExtChecksum(~0u, {}), ~0u);
}

// Each row spoils one field and leaves the others plausible. Recognition and use are separate
// questions here: a superblock with zero blocks per group still looks like ext, so its damage can
// be shown, yet no valid volume comes of it.
TEST(ExtSuperblock, CountsThatCannotBeSaidSo) {
  struct Case {
    std::uint32_t logBlockSize, blocksPerGroup, inodesPerGroup;
    bool looksLikeOne;
    const char* says;
  } cases[] = {
      {7, 8192, 2048, false, "Размер блока вне пределов (поле 7, допустимо 0-6)"},
      {0, 0, 2048, true, "Блоков в группе: 0"},
      {0, 8192, 0, false, "Inode в группе: 0"},
      {0, 8192, 8193, false, "Inode в группе больше, чем вмещает битовая карта"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::uint8_t> b(1024);
    // With field 0 the block is 1024 bytes, so one bitmap block has 8192 bits. That is why 8193
    // inodes per group is the smallest count that must be refused.
    PutFields(b.data(), {{ext::kMagicField, ext::kMagic}, {ext::kLogBlockSize, c.logBlockSize},
                         {ext::kBlocksPerGroup, c.blocksPerGroup}, {ext::kInodesPerGroup, c.inodesPerGroup},
                         {ext::kBlocksCountLo, 65536}, {ext::kRevLevel, 1}, {ext::kInodeSize, 256}});
    EXPECT_EQ(LooksLikeExtSuperblock(b), c.looksLikeOne);
    const ExtSuperblock s = DecodeExtSuperblock(b);
    EXPECT_TRUE(Says(s.problems, c.says));
    EXPECT_FALSE(ExtVolumeOf(s, 2).Valid());
  }
}

// The flags a decoder has no name for are still told, as hex in the field's width.
TEST(ExtFlagTexts, NamedBitsThenTheRestInHex) {
  // Named bits come in ascending order and the unnamed remainder follows as one number. For 8002h,
  // bit 0002h gives BLOCK_UNINIT and 8000h is left over, printed with four digits because the
  // group flags are 16 bits wide.
  EXPECT_EQ(ExtGroupFlagsText(0), "");
  EXPECT_EQ(ExtGroupFlagsText(0x0005), "INODE_UNINIT ITABLE_ZEROED");
  EXPECT_EQ(ExtGroupFlagsText(0x8002), "BLOCK_UNINIT 8000h");
  EXPECT_EQ(ExtGroupFlagsText(0x0018), "0018h");
  EXPECT_EQ(ExtInodeFlagsText(0x00080000), "extents");
  EXPECT_EQ(ExtInodeFlagsText(0x00041001), "secrm index huge_file");
  // Inode flags are 32 bits wide, so the remainder has eight digits: 80080400h without the extents
  // bit 00080000h leaves 80000400h.
  EXPECT_EQ(ExtInodeFlagsText(0x80080400), "extents 80000400h");
}

// The 60 bytes are those of i_block: a 12-byte header and four 12-byte items. Five entries against
// a maximum of 4 contradict the header itself, while a maximum of 5 would need 72 bytes and
// contradicts the buffer.
TEST(ExtExtentNode, HeadersThatCannotBeRead) {
  struct Case {
    std::uint32_t magic, entries, max, depth;
    std::size_t bytes;
    const char* says;
  } cases[] = {
      {0x1234, 1, 4, 0, 60, "Нет сигнатуры узла экстентов F30Ah"},
      {ext::kExtentMagic, 1, 4, 6, 60, "Глубина дерева экстентов 6 больше 5"},
      {ext::kExtentMagic, 5, 4, 0, 60, "Элементов узла больше, чем мест в нём"},
      {ext::kExtentMagic, 4, 5, 0, 60, "Мест узла больше, чем вмещает блок"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::uint8_t> b(c.bytes);
    PutFields(b.data(), {{ext::kEhMagic, c.magic}, {ext::kEhEntries, c.entries}, {ext::kEhMax, c.max},
                         {ext::kEhDepth, c.depth}});
    const ExtExtentNode n = DecodeExtExtentNode(b);
    EXPECT_TRUE(Says(n.problems, c.says));
    // A bad header may still yield items, so the test does not demand an empty list; it demands
    // that the count be bounded by the buffer and not by the header's claim.
    EXPECT_LE(n.items.size(), 4u);  // never past the 60 bytes
  }
}

// i_block as the root of a tree of depth 1 whose one index names `child`.
ExtInode TreeInode(std::uint32_t child, std::uint16_t depth = 1) {
  // The index's first logical block is left zero, so the child covers the file from its beginning.
  // A depth other than 1 lets a row state what level the child is expected to have.
  ExtInode n;
  n.number = 12;
  n.blocksKind = ExtBlocksKind::kExtents;
  n.iBlock.assign(60, 0);
  PutFields(n.iBlock.data(), {{ext::kEhMagic, ext::kExtentMagic}, {ext::kEhEntries, 1}, {ext::kEhMax, 4},
                              {ext::kEhDepth, depth}, {Within(12, ext::kEiLeafLo), child}});
  return n;
}

TEST(ExtFileMap, TreesThatLoopOrPointOutside) {
  // Sector 2b holds the start of block b, so blocks 10, 11 and 12 are written at sectors 20, 22
  // and 24. The maximum of 84 is what a block holds: (1024 - 12) / 12, rounded down.
  MemoryDisk disk(128);
  const ExtVolume v = SmallVolume();
  // Block 10: an index node of depth 1 that names itself; block 11: a leaf of
  // one extent past the volume's 64 blocks and one inside it.
  PutFields(disk.Sector(20), {{ext::kEhMagic, ext::kExtentMagic}, {ext::kEhEntries, 1}, {ext::kEhMax, 84},
                              {ext::kEhDepth, 1}, {Within(12, ext::kEiLeafLo), 10}});
  // A stored length above 32768 marks an unwritten extent whose real length is the excess, so
  // 32768 + 3 means three unwritten blocks. The first extent, at block 100, must be dropped
  // without losing this second one.
  PutFields(disk.Sector(22), {{ext::kEhMagic, ext::kExtentMagic}, {ext::kEhEntries, 2}, {ext::kEhMax, 84},
                              {Within(12, ext::kEeLen), 4}, {Within(12, ext::kEeStartLo), 100},
                              {Within(24, ext::kEeBlock), 4}, {Within(24, ext::kEeLen), 32768 + 3},
                              {Within(24, ext::kEeStartLo), 40}});
  // Block 12: a leaf whose one extent has no length.
  PutFields(disk.Sector(24), {{ext::kEhMagic, ext::kExtentMagic}, {ext::kEhEntries, 1}, {ext::kEhMax, 84},
                              {Within(12, ext::kEeBlock), 7}, {Within(12, ext::kEeStartLo), 30}});
  // Block 10 serves two rows. Under a root of depth 2 its depth of 1 is right and the fault
  // appears when it names itself; under a root of depth 1 a leaf is expected, so its depth is
  // wrong at once.
  struct Case {
    ExtInode inode;
    const char* says;
    std::size_t runs;
  } cases[] = {
      {TreeInode(12), "Экстент нулевой длины: логический блок 7", 0},
      {TreeInode(10, 2), "Блок 10 встречен дважды: петля", 0},
      {TreeInode(11), "Блок 100 за пределами тома", 1},
      {TreeInode(200), "Блок 200 за пределами тома", 0},
      {TreeInode(10), "Глубина узла 1 вместо 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ExtFileMap map = ReadExtFileMap(disk, v, c.inode);
    EXPECT_TRUE(Says(map.problems, c.says));
    // An assertion that stops the test here guards the indexing of extents[0] below.
    ASSERT_EQ(map.extents.size(), c.runs);
    if (c.runs == 1) {
      EXPECT_EQ(map.extents[0].logical, 4u);
      EXPECT_EQ(map.extents[0].physical, 40u);
      EXPECT_EQ(map.extents[0].length, 3u);
      EXPECT_TRUE(map.extents[0].unwritten);
    }
  }
}

// The map has 256 pointers to the same block. Following each would multiply the work and repeat
// the data, so the walk must remember the blocks it has visited and report the second meeting.
TEST(ExtFileMap, ABlockMapWhoseIndirectBlocksRepeatIsReadOnce) {
  MemoryDisk disk(128);
  const ExtVolume v = SmallVolume();
  ExtInode n;
  n.blocksKind = ExtBlocksKind::kBlockMap;
  n.iBlock.assign(60, 0);
  // A double indirect block 5 whose every slot names the single indirect block 6.
  PutFields(n.iBlock.data(), {{{0, 4}, 30}, {{13 * 4, 4}, 5}});
  // A 1 KiB block holds 256 four-byte slots, 128 in each sector. Block 5 covers sectors 10 and 11,
  // so its second half is filled by the next loop.
  for (int slot = 0; slot < 256; ++slot) PutFields(disk.Sector(10) + slot % 128 * 4, {{{0, 4}, 6}});
  for (int slot = 0; slot < 128; ++slot) PutFields(disk.Sector(11) + slot * 4, {{{0, 4}, 6}});
  // One slot of block 6 is set; the test counts on the remaining slots being holes that add no
  // extent.
  PutFields(disk.Sector(12), {{{0, 4}, 31}});
  const ExtFileMap map = ReadExtFileMap(disk, v, n);
  EXPECT_TRUE(Says(map.problems, "Блок 6 встречен дважды: петля"));
  // Physical blocks 30 and 31 are neighbours, but their logical numbers 0 and 268 are not, so they
  // must stay two extents.
  ASSERT_EQ(map.extents.size(), 2u);
  EXPECT_EQ(map.extents[0].physical, 30u);
  // Block 6's first slot: logical 12 + 256 (past the single indirect's range).
  EXPECT_EQ(map.extents[1].logical, 12u + 256u);
  EXPECT_EQ(map.extents[1].physical, 31u);
}

// A directory block of 1 KiB from records (inode, record length, name).
struct Record {
  std::uint32_t inode, length;
  std::string name;
  std::uint32_t nameLength = 0xFFFF;  // as the name's, unless given
};
// A record near the end writes its fields into spare room, cut off at the block's end.
std::vector<std::uint8_t> DirectoryBlock(std::initializer_list<Record> records) {
  // The buffer is twice the block so that a record starting at 1020 can have its 8-byte header
  // written without leaving the vector; the cut to 1024 comes at the end.
  std::vector<std::uint8_t> b(2048);
  std::uint32_t at = 0;
  for (const Record& r : records) {
    // 0xFFFF stands for "use the real length", which lets a row claim a longer name than it has,
    // as "abc" with 5 does.
    std::uint32_t nameLength = r.nameLength == 0xFFFF ? static_cast<std::uint32_t>(r.name.size()) : r.nameLength;
    PutFields(b.data() + at, {{ext::kDeInode, r.inode}, {ext::kDeRecLen, r.length}, {ext::kDeNameLen, nameLength},
                              {ext::kDeFileType, 1}});
    std::copy(r.name.begin(), r.name.end(), b.begin() + at + 8);
    // The position moves by the stated length, even a wrong one. A record of length 0 would be
    // overwritten by the next, so it has to come last in its list.
    at += r.length;
  }
  b.resize(1024);
  return b;
}

// Lengths must be multiples of 4, which 14 is not; 12 + 1100 passes 1024; a 5-byte name needs 8 +
// 5 = 13 bytes and its record has 12; at 1020 just 4 bytes remain, fewer than a header. Records
// before the damage are kept.
TEST(ExtDirectoryBlock, RecordsThatCannotBeRead) {
  struct Case {
    std::vector<std::uint8_t> block;
    const char* says;
    std::size_t entries;  // read before the damage
  } cases[] = {
      {DirectoryBlock({{12, 12, "a"}, {13, 0, "b"}}), "Длина записи 0 неверна (смещение 12)", 1},
      {DirectoryBlock({{12, 14, "a"}}), "Длина записи 14 неверна (смещение 0)", 0},
      {DirectoryBlock({{12, 12, "a"}, {13, 1100, "b"}}), "Запись выходит за конец блока (смещение 12)", 1},
      {DirectoryBlock({{12, 12, "abc", 5}}), "Длина имени больше записи (смещение 0)", 0},
      {DirectoryBlock({{12, 1020, "a"}, {13, 4, ""}}), "Элемент по смещению 1020 выходит за конец блока", 1},
  };
  const ExtVolume v = SmallVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ExtDirBlock d = DecodeExtDirectoryBlock(c.block, v);
    EXPECT_TRUE(Says(d.problems, c.says));
    EXPECT_EQ(d.entries.size(), c.entries);
  }
}

TEST(ExtDirectoryBlock, DeletedEntriesTailAndIndexNodes) {
  const ExtVolume v = SmallVolume();
  // "b.txt" deleted: "a" took its record; "c" follows; then the checksum tail.
  std::vector<std::uint8_t> b = DirectoryBlock({{12, 28, "a"}, {14, 1024 - 28 - 12, "c"}, {0, 12, ""}});
  // "a" needs 12 of its 28 bytes, so the old record of "b.txt" survives in the slack at offset 12,
  // and its name begins 8 bytes later, at 20. Its length of 16 reaches exactly to "c" at 28.
  PutFields(b.data() + 12, {{ext::kDeInode, 13}, {ext::kDeRecLen, 16}, {ext::kDeNameLen, 5}, {ext::kDeFileType, 1}});
  std::copy_n("b.txt", 5, b.begin() + 20);
  // The tail is a record with inode 0 and no name; this type byte is what tells it from an
  // ordinary empty record. The builder had written type 1 there.
  PutFields(b.data() + 1012, {{ext::kDeFileType, ext::kDirTailType}});
  const std::uint32_t seed = 0x12345678;
  // The checksum covers the 1012 bytes before the tail and is stored in the tail's last four. It
  // has to be computed after the deleted record is in place, or it would not match.
  PutFields(b.data() + 1020, {{{0, 4}, ExtChecksum(seed, std::span(b).first(1012))}});
  const ExtDirBlock d = DecodeExtDirectoryBlock(b, v, &seed);
  EXPECT_TRUE(d.problems.empty());
  // Live entries come first and deleted ones after them, although "b.txt" lies between "a" and "c"
  // on the disk. The tail is not counted as an entry.
  ASSERT_EQ(d.entries.size(), 3u);
  EXPECT_EQ(d.entries[0].name, "a");
  EXPECT_EQ(d.entries[1].name, "c");
  EXPECT_EQ(d.entries[2].name, "b.txt");
  EXPECT_TRUE(d.entries[2].deleted);
  EXPECT_EQ(d.entries[2].inode, 13u);
  EXPECT_TRUE(d.hasTail);
  EXPECT_EQ(d.checksumCheck, CrcCheck::kMatches);

  // An inner htree node: an empty record of the whole block, then limit, count, entries.
  std::vector<std::uint8_t> node(1024);
  // Limit and count occupy the place of the first entry's hash, so that entry has just a block
  // number; the second, at 16, has both fields. The limit of 127 is (1024 - 8) / 8.
  PutFields(node.data(), {{ext::kDeRecLen, 1024}, {Within(8, ext::kDxLimit), 127}, {Within(8, ext::kDxCount), 2},
                          {Within(8, ext::kDxBlock), 1}, {{16, 4}, 0x80000000}, {{20, 4}, 2}});
  const ExtDirBlock n = DecodeExtDirectoryBlock(node, v);
  EXPECT_EQ(n.kind, ExtDirBlockKind::kHtreeNode);
  EXPECT_TRUE(n.entries.empty());
  ASSERT_EQ(n.index.size(), 2u);
  EXPECT_EQ(n.index[1].hash, 0x80000000u);
  EXPECT_EQ(n.index[1].block, 2u);
}

// The extents as "s<sector>:<bytes>", "z<bytes>" and "b<bytes>", blank between.
std::string ExtentsText(ExtentSource& source) {
  std::string text;
  FileExtent e;
  // This drains the source, so the callers ask for Stop afterwards. An "!" marks a literal whose
  // size disagrees with its byte count, which makes the comparison fail.
  while (source.Next(e)) {
    if (!text.empty()) text += " ";
    text += e.kind == FileExtent::kSectors ? "s" + std::to_string(e.sector) + ":" + std::to_string(e.bytes)
            : e.kind == FileExtent::kZeros ? "z" + std::to_string(e.bytes)
                                           : "b" + std::to_string(e.literal.size());
    if (e.kind == FileExtent::kBytes && e.literal.size() != e.bytes) text += "!";
  }
  return text;
}

TEST(ExtFileExtents, MapsCutToTheSizeWithHolesAsZeros) {
  struct Case {
    const char* name;
    std::vector<ExtFileExtent> runs;
    std::uint64_t size;
    bool problems;
    const char* extents;  // blocks of 1 KiB: block b is sector 2b
    bool damaged;
  };
  // For size 6000 with blocks 2 and 4 mapped, two leading holes give 2048 zeros, block 3 gives
  // 1024, and 6000 - 5120 leaves 880 at the end. In the overlap row logical 3 is already covered,
  // so the last run starts at its second block, 32, which is sector 64.
  const Case cases[] = {
      {"one run cut to the size", {{0, 10, 3, false}}, 2500, false, "s20:2500", false},
      {"holes before, between and after", {{2, 10, 1, false}, {4, 20, 1, false}}, 6000, false,
       "z2048 s20:1024 z1024 s40:1024 z880", false},
      {"unwritten runs read as zeros", {{0, 10, 1, false}, {1, 11, 2, true}}, 3072, false, "s20:1024 z2048", false},
      {"runs past the size left out", {{0, 10, 1, false}, {5, 20, 1, false}}, 1024, false, "s20:1024", false},
      {"a tree out of order put in order", {{3, 30, 1, false}, {0, 10, 1, false}}, 4096, false,
       "s20:1024 z2048 s60:1024", false},
      {"overlapping runs give each block once", {{0, 10, 4, false}, {2, 30, 1, false}, {3, 31, 2, false}}, 5120, false,
       "s20:4096 s64:1024", true},
      {"a run outside the volume as zeros", {{0, 100, 1, false}}, 1024, false, "z1024", true},
      {"what a damaged map kept, then the stop", {{0, 10, 1, false}}, 2048, true, "s20:1024 z1024", true},
      {"an empty file", {{0, 10, 1, false}}, 0, false, "", false},
  };
  const ExtVolume v = SmallVolume();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtInode inode;
    inode.blocksKind = ExtBlocksKind::kExtents;
    inode.size = c.size;
    // A single problem of whatever text marks the map as damaged; the runs it kept are still
    // passed on.
    ExtFileMap map{c.runs, c.problems ? std::vector<std::string>{"x"} : std::vector<std::string>{}};
    std::unique_ptr<ExtentSource> source = ExtFileExtents(v, inode, map, {});
    // The size remains the inode's even when the map is damaged, since zeros fill what could not
    // be mapped.
    EXPECT_EQ(source->Size(), c.size);
    EXPECT_EQ(ExtentsText(*source), c.extents);
    EXPECT_EQ(source->Stop(), c.damaged ? ExtentStop::kBlockMapDamaged : ExtentStop::kNone);
  }
}

TEST(ExtFileExtents, InlineDataLinksAndDevices) {
  struct Case {
    const char* name;
    ExtBlocksKind kind;
    std::uint64_t size;
    const char* extents;
    bool damaged;
  };
  // The i_block gives up to 60 bytes and the attribute 40 more. A size of 100 is met exactly,
  // while 120 leaves 20 bytes with no source, which counts as damage.
  const Case cases[] = {
      {"inline, within i_block", ExtBlocksKind::kInlineData, 6, "b6", false},
      {"inline, into the attribute", ExtBlocksKind::kInlineData, 100, "b60 b40", false},
      {"inline, longer than both", ExtBlocksKind::kInlineData, 120, "b60 b40", true},
      {"a fast link", ExtBlocksKind::kFastSymlink, 10, "b10", false},
      {"a fast link past i_block: no attribute counts", ExtBlocksKind::kFastSymlink, 70, "b60", true},
      {"a device: nothing whatever the size", ExtBlocksKind::kNone, 100, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtInode inode;
    inode.blocksKind = c.kind;
    inode.size = c.size;
    inode.iBlock.assign(60, 'a');
    // The same 40-byte attribute goes to every row, so the link and device rows prove that it is
    // ignored for those kinds.
    std::unique_ptr<ExtentSource> source = ExtFileExtents(SmallVolume(), inode, {}, std::vector<std::uint8_t>(40, 'b'));
    EXPECT_EQ(ExtentsText(*source), c.extents);
    EXPECT_EQ(source->Stop(), c.damaged ? ExtentStop::kBlockMapDamaged : ExtentStop::kNone);
  }
}

TEST(ExtFileExtents, TheInlineAttributeFoundOrNot) {
  // An inode of 256 bytes, 32 extra: the attributes' magic at 160, entries from 164.
  auto inode = [](std::uint8_t index, std::string_view name, std::uint16_t offset, std::uint32_t size) {
    std::vector<std::uint8_t> b(256, 0);
    // Writes a value of the given width in little-endian order, as the on-disk fields are.
    auto put = [&](std::size_t at, std::uint32_t value, int width) {
      for (int i = 0; i < width; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> 8 * i);
    };
    // The extra fields follow the first 128 bytes of the inode, so 32 of them end at 160, where
    // the magic stands.
    put(160, 0xEA020000, 4);
    // An attribute of another name space before it, as security labels stand.
    put(164, 1, 1);
    put(165, 6, 1);
    b[164 + 16] = 's';
    // An entry is a 16-byte header and its name padded to four bytes, so the one-letter name
    // before it takes 20 bytes and this entry starts at 184. The decoder has to step over the
    // first to find it.
    const std::size_t at = 164 + 20;
    put(at, static_cast<std::uint32_t>(name.size()), 1);
    put(at + 1, index, 1);
    put(at + 2, offset, 2);
    put(at + 8, size, 4);
    std::copy(name.begin(), name.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 16));
    // Value offsets count from the first entry at 164: offset 52 gives 216, and 40 bytes end
    // exactly at 256. The bound on b.size() keeps the row with offset 80 from writing outside the
    // vector.
    for (std::size_t i = 0; i < 40 && 164 + offset + i < b.size(); ++i) b[164 + offset + i] = 'v';
    return b;
  };
  EXPECT_EQ(DecodeExtInlineTail(inode(7, "data", 52, 40), 32), std::vector<std::uint8_t>(40, 'v'));
  EXPECT_EQ(DecodeExtInlineTail(inode(7, "data", 52, 0), 32), std::vector<std::uint8_t>());
  // 164 + 80 + 40 is 284, past the 256 bytes, so nothing is returned rather than a shortened
  // value.
  EXPECT_TRUE(DecodeExtInlineTail(inode(7, "data", 80, 40), 32).empty()) << "past the inode";
  EXPECT_TRUE(DecodeExtInlineTail(inode(1, "data", 52, 40), 32).empty()) << "user.data is not the file's";
  // Index 7 and the whole name "data" must both match; a prefix of the name is not enough.
  EXPECT_TRUE(DecodeExtInlineTail(inode(7, "dat", 52, 40), 32).empty());
  EXPECT_TRUE(DecodeExtInlineTail(inode(7, "data", 52, 40), 36).empty()) << "no magic where the extra fields end";
  // 128 + 200 is 328, beyond the inode, so the place of the magic must be checked against the size
  // before it is read.
  EXPECT_TRUE(DecodeExtInlineTail(inode(7, "data", 52, 40), 200).empty()) << "extra fields past the inode";
}

}  // namespace
}  // namespace glim2::test
