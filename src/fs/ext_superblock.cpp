/*
 * Turns the raw bytes of an ext superblock into a checked structure and puts its feature and flag
 * bits into words. DecodeExtSuperblock reads the feature words first, because they decide how
 * later fields are read, then judges the checksum and finishes with CheckCounts. Values out of
 * range don't stop the decoding: they are described in the problems list, and the structure is
 * returned all the same. LooksLikeExtSuperblock is a cheaper test on a few fields that reports
 * nothing but yes or no.
 */
#include "fs/ext_superblock.h"

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/ext_checksum.h"
#include "fs/ext_fields.h"
#include "fs/ext_volume.h"

namespace glim2 {
namespace {

struct FeatureName {
  std::uint32_t bit;
  const char* name;
};

constexpr FeatureName kCompatNames[] = {
    {0x1, "dir_prealloc"},  {0x2, "imagic_inodes"},     {0x4, "has_journal"},    {0x8, "ext_attr"},
    {0x10, "resize_inode"}, {0x20, "dir_index"},        {0x40, "lazy_bg"},       {0x80, "snapshot_bitmap"},
    {0x200, "sparse_super2"}, {0x400, "fast_commit"},   {0x800, "stable_inodes"}, {0x1000, "orphan_file"}};
constexpr FeatureName kIncompatNames[] = {
    {0x1, "compression"},  {0x2, "filetype"},  {0x4, "needs_recovery"},   {0x8, "journal_dev"},
    {0x10, "meta_bg"},     {0x40, "extent"},   {0x80, "64bit"},           {0x100, "mmp"},
    {0x200, "flex_bg"},    {0x400, "ea_inode"}, {0x1000, "dirdata"},      {0x2000, "metadata_csum_seed"},
    {0x4000, "large_dir"}, {0x8000, "inline_data"}, {0x10000, "encrypt"}, {0x20000, "casefold"}};
constexpr FeatureName kRoCompatNames[] = {
    {0x1, "sparse_super"},   {0x2, "large_file"},   {0x8, "huge_file"},       {0x10, "uninit_bg"},
    {0x20, "dir_nlink"},     {0x40, "extra_isize"}, {0x100, "quota"},         {0x200, "bigalloc"},
    {0x400, "metadata_csum"}, {0x800, "replica"},   {0x1000, "read-only"},    {0x2000, "project"},
    {0x4000, "shared_blocks"}, {0x8000, "verity"},  {0x10000, "orphan_present"}};

// The field is cut at its first zero byte; a field filled to the end has none and is kept whole.
std::string TextUpToZero(std::span<const std::uint8_t> bytes, Field field) {
  std::string text = GlyphText(bytes, field);
  return text.substr(0, text.find('\0'));
}

std::string UuidText(std::span<const std::uint8_t> b) {
  std::string text;
  for (std::size_t i = 0; i < 16; ++i) {
    // The dashes fall after bytes 4, 6, 8 and 10, giving the usual groups of 8, 4, 4, 4 and 12
    // digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::string hex = HexByte(static_cast<std::uint8_t>(ReadLe(b, ext::kUuid.offset + i, 1)));
    for (char& c : hex) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    text += hex;
  }
  return text;
}

// Besides collecting problems this derives groupCount, so it needs the block size, block counts
// and feature words decoded already. The checks don't end at the first problem, so one superblock
// may gather several.
void CheckCounts(ExtSuperblock& s) {
  if (s.magic != ext::kMagic) s.problems.push_back("Нет сигнатуры 53h EFh по смещению 38h"_dos);
  if (s.blockSize == 0)
    s.problems.push_back("Размер блока вне пределов (поле "_dos + DecimalText(s.logBlockSize) + ", допустимо 0-6)"_dos);
  if (s.blocksPerGroup == 0) s.problems.push_back("Блоков в группе: 0"_dos);
  if (s.inodesPerGroup == 0) s.problems.push_back("Inode в группе: 0"_dos);
  // A group's inode bitmap is one block, a bit for each inode: a 4096-byte block has room for
  // 32768. An unknown block size was reported above and is not held against this count.
  if (s.blockSize != 0 && s.inodesPerGroup > s.blockSize * 8u)
    s.problems.push_back("Inode в группе больше, чем вмещает битовая карта"_dos);
  if (!ExtInodeSizeSound(s.inodeSize, s.blockSize))
    s.problems.push_back("Размер inode вне пределов: "_dos + DecimalText(s.inodeSize));
  // Without the 64bit feature the size was not read from the volume but set to the fixed minimum,
  // so there is nothing to check.
  if (ext::Has(s, ext::feature::k64Bit) && !ExtDescSizeSound(s.descSize, ext::kMinDescSize64, s.blockSize))
    s.problems.push_back("Размер дескриптора группы вне пределов: "_dos + DecimalText(s.descSize));
  // The groups rounded up without adding first: near 2^64 blocks the sum would wrap.
  std::uint64_t groups = 0;
  // The last condition also keeps the subtraction of 1 below from wrapping.
  if (s.blockSize != 0 && s.blocksPerGroup != 0 && s.blocksCount > s.firstDataBlock) {
    // With 32768 blocks to a group and first block 0, 32768 blocks make (32768 - 1) / 32768 + 1 =
    // 1 group and 32769 make 2.
    groups = (s.blocksCount - s.firstDataBlock - 1) / s.blocksPerGroup + 1;
    // Stored only when it fits 32 bits; the wide value stays in `groups` so that the message below
    // can tell too many groups from none.
    if (groups <= 0xFFFFFFFFu) s.groupCount = static_cast<std::uint32_t>(groups);
  }
  if (groups > 0xFFFFFFFFu)
    s.problems.push_back("Групп больше 4294967295: столько блоков не умещается в группы"_dos);
  else if (s.groupCount == 0 && s.blocksPerGroup != 0)
    s.problems.push_back("Число блоков не больше первого блока данных"_dos);
}

}  // namespace

// The shift in the last comparison relies on the size field having passed its limit just before;
// the order of the conditions must stay. With a field of 2 the block is 4096 bytes and at most
// 32768 inodes to a group are accepted.
bool LooksLikeExtSuperblock(std::span<const std::uint8_t> b) {
  std::uint32_t log = ReadLe(b, ext::kLogBlockSize);
  std::uint32_t perGroup = ReadLe(b, ext::kInodesPerGroup);
  return ReadLe(b, ext::kMagicField) == ext::kMagic && log <= ext::kMaxLogBlockSize && perGroup != 0 &&
         perGroup <= (1024u << log) * 8;
}

ExtSuperblock DecodeExtSuperblock(std::span<const std::uint8_t> b) {
  ExtSuperblock s;
  s.inodesCount = ReadLe(b, ext::kInodesCount);
  s.featureCompat = ReadLe(b, ext::kFeatureCompat);
  s.featureIncompat = ReadLe(b, ext::kFeatureIncompat);
  s.featureRoCompat = ReadLe(b, ext::kFeatureRoCompat);
  // Taken from the incompat word, which therefore has to be read before the counts and the
  // descriptor size.
  bool wide = ext::Has(s, ext::feature::k64Bit);
  // The high half counts only with the 64bit feature; otherwise whatever those bytes hold is
  // ignored.
  auto count = [&](Field lo, Field hi) { return ReadLe(b, lo) | (wide ? std::uint64_t{ReadLe(b, hi)} << 32 : 0); };
  s.blocksCount = count(ext::kBlocksCountLo, ext::kBlocksCountHi);
  s.reservedBlocks = count(ext::kReservedBlocksCountLo, ext::kReservedBlocksCountHi);
  s.freeBlocks = count(ext::kFreeBlocksCountLo, ext::kFreeBlocksCountHi);
  s.freeInodes = ReadLe(b, ext::kFreeInodesCount);
  s.firstDataBlock = ReadLe(b, ext::kFirstDataBlock);
  s.logBlockSize = ReadLe(b, ext::kLogBlockSize);
  // Zero stands for a size out of range and is what CheckCounts tests before dividing or
  // comparing. It also avoids a shift by an arbitrary number from the disk; a field of 2 gives
  // 4096.
  s.blockSize = s.logBlockSize <= ext::kMaxLogBlockSize ? 1024u << s.logBlockSize : 0;
  s.logClusterSize = ReadLe(b, ext::kLogClusterSize);
  s.blocksPerGroup = ReadLe(b, ext::kBlocksPerGroup);
  s.clustersPerGroup = ReadLe(b, ext::kClustersPerGroup);
  s.inodesPerGroup = ReadLe(b, ext::kInodesPerGroup);
  s.mountTime = ReadLe(b, ext::kMountTime) | std::int64_t{ReadLe(b, ext::kMountTimeHi)} << 32;
  s.writeTime = ReadLe(b, ext::kWriteTime) | std::int64_t{ReadLe(b, ext::kWriteTimeHi)} << 32;
  s.mountCount = static_cast<std::uint16_t>(ReadLe(b, ext::kMountCount));
  s.maxMountCount = static_cast<std::uint16_t>(ReadLe(b, ext::kMaxMountCount));
  s.magic = static_cast<std::uint16_t>(ReadLe(b, ext::kMagicField));
  s.state = static_cast<std::uint16_t>(ReadLe(b, ext::kState));
  s.errors = static_cast<std::uint16_t>(ReadLe(b, ext::kErrors));
  s.minorRevLevel = static_cast<std::uint16_t>(ReadLe(b, ext::kMinorRevLevel));
  s.creatorOs = ReadLe(b, ext::kCreatorOs);
  s.revLevel = ReadLe(b, ext::kRevLevel);
  // Revision 0 has neither field: its first inode is 11 and its inodes 128 bytes.
  s.firstInode = s.revLevel == 0 ? 11 : ReadLe(b, ext::kFirstInode);
  s.inodeSize = static_cast<std::uint16_t>(s.revLevel == 0 ? ext::kGoodOldInodeSize : ReadLe(b, ext::kInodeSize));
  for (std::size_t i = 0; i < 16; ++i)
    s.uuidBytes[i] = static_cast<std::uint8_t>(ReadLe(b, ext::kUuid.offset + i, 1));
  s.uuid = UuidText(b);
  s.volumeName = TextUpToZero(b, ext::kVolumeName);
  s.lastMounted = TextUpToZero(b, ext::kLastMounted);
  s.journalInode = ReadLe(b, ext::kJournalInode);
  s.descSize = wide ? static_cast<std::uint16_t>(ReadLe(b, ext::kDescSize)) : ext::kMinDescSize;
  s.firstMetaBg = ReadLe(b, ext::kFirstMetaBg);
  std::uint32_t flexLog = ReadLe(b, ext::kLogGroupsPerFlex);
  // The field is a power of two: 4 means 16 groups. Zero and exponents too large for a 32-bit
  // shift both give 0.
  s.groupsPerFlex = flexLog != 0 && flexLog < 32 ? 1u << flexLog : 0;
  s.checksumType = static_cast<std::uint8_t>(ReadLe(b, ext::kChecksumType));
  s.checksum = ReadLe(b, ext::kChecksum);
  // The checksum covers the whole superblock, so shorter bytes are left without a verdict instead
  // of being counted as a mismatch.
  if (ext::Has(s, ext::feature::kMetadataCsum) && b.size() >= ext::kSuperblockSize) {
    s.computedChecksum = ExtSuperblockChecksum(b);
    s.checksumCheck = ExtCheckOf(s.checksum, s.computedChecksum);
  }
  // Worked out whether or not the volume has metadata_csum; the second argument tells if the
  // csum_seed feature is set.
  s.checksumSeed = ExtVolumeChecksumSeed(b, ext::Has(s, ext::feature::kCsumSeed));
  // Comes last because it reads the fields filled in above.
  CheckCounts(s);
  return s;
}

// `word` is 0 for compat and 1 for incompat; any other value is taken as ro_compat. Names come in
// ascending order of bits, so incompat bits 0x42 give "filetype" and "extent".
std::vector<std::string> ExtFeatureNames(int word, std::uint32_t bits) {
  std::span<const FeatureName> names = word == 0 ? std::span<const FeatureName>(kCompatNames)
                                       : word == 1 ? std::span<const FeatureName>(kIncompatNames)
                                                   : std::span<const FeatureName>(kRoCompatNames);
  constexpr const char* kUnknown[] = {"FEATURE_C", "FEATURE_I", "FEATURE_R"};
  std::vector<std::string> result;
  for (std::uint32_t n = 0; n < 32; ++n) {
    std::uint32_t bit = 1u << n;
    if (!(bits & bit)) continue;
    // Starts with a placeholder made of the word's letter and the bit number, such as
    // "FEATURE_I30", which stays when the table has no name for the bit.
    std::string name = kUnknown[word == 0 ? 0 : word == 1 ? 1 : 2] + DecimalText(n);
    for (const auto& known : names)
      if (known.bit == bit) name = known.name;
    result.push_back(name);
  }
  return result;
}

std::string ExtFlagsText(std::uint32_t flags, std::span<const ExtFlagName> names, int digits) {
  std::string text;
  // Holds the bits not yet named; each name found clears its own. Flags 0x80100, with only 0x80000
  // in the table as "extents", leave 0x100 to be added in hex. Flags of 0 give an empty text.
  std::uint32_t rest = flags;
  for (auto [bit, name] : names) {
    if (!(flags & bit)) continue;
    text += text.empty() ? "" : " ";
    text += name;
    rest &= ~bit;
  }
  if (rest != 0) text += (text.empty() ? "" : " ") + HexDigits(rest, digits) + "h";
  return text;
}

}  // namespace glim2
