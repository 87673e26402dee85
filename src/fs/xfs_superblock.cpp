/*
 * Turns the big-endian bytes of an XFS superblock into an XfsSuperblock and judges it instead of
 * rejecting it. DecodeXfsSuperblock copies the fields, then hands them to Check, which compares
 * them with one another and appends a code to `problems` where a rule is broken. The values stay
 * as read even when a check fails, so code that shifts or divides by them has to consult
 * `problems` first. The checksum functions work on any byte span with an embedded CRC, and the
 * name tables turn feature bits and field positions into lists of names.
 */
#include "fs/xfs_superblock.h"

#include <bit>

#include "base/cp866.h"
#include "base/crc32.h"
#include "base/le_fields.h"
#include "base/number_format.h"
#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

struct FeatureName {
  std::uint32_t bit;
  const char* name;
};

// The low four bits of the version word are the version number, so the flags start at 0x10. The
// order of entries in these feature tables does not affect the output, because AddNames walks the
// bits from low to high.
constexpr FeatureName kVersionNames[] = {{0x10, "ATTR"},    {0x20, "NLINK"},      {0x40, "QUOTA"},
                                         {0x80, "ALIGN"},   {0x100, "DALIGN"},    {0x200, "SHARED"},
                                         {0x400, "LOGV2"},  {0x800, "SECTOR"},    {0x1000, "EXTFLG"},
                                         {0x2000, "DIRV2"}, {0x4000, "ASCII_CI"}, {0x8000, "MOREBITS"}};
constexpr FeatureName kFeatures2Names[] = {{0x2, "LAZYSBCOUNT"},  {0x8, "ATTR2"}, {0x10, "PARENT"},
                                           {0x80, "PROJID32BIT"}, {0x100, "CRC"}, {0x200, "FTYPE"}};
constexpr FeatureName kRoCompatNames[] = {{0x1, "FINOBT"}, {0x2, "RMAPBT"}, {0x4, "REFLINK"}, {0x8, "INOBTCNT"}};
constexpr FeatureName kIncompatNames[] = {{0x1, "FTYPE"},      {0x2, "SPARSE_INODES"}, {0x4, "META_UUID"},
                                          {0x8, "BIGTIME"},    {0x10, "NEEDSREPAIR"},  {0x20, "NREXT64"},
                                          {0x40, "EXCHRANGE"}, {0x80, "PARENT"},       {0x100, "METADIR"}};
constexpr FeatureName kLogIncompatNames[] = {{0x1, "LOGXATTRS"}};

// Also the way to fields that DecodeXfsSuperblock does not copy, such as the quota inodes and the
// log sector size. The CRC is not listed: it is stored little-endian, while a BeField is read
// big-endian.
constexpr XfsNamedField kFields[] = {{"magicnum", xfs::kSbMagic},
                                     {"blocksize", xfs::kSbBlockSize},
                                     {"dblocks", xfs::kSbDataBlocks},
                                     {"rblocks", xfs::kSbRtBlocks},
                                     {"rextents", xfs::kSbRtExtents},
                                     {"logstart", xfs::kSbLogStart},
                                     {"rootino", xfs::kSbRootIno},
                                     {"rbmino", xfs::kSbRbmIno},
                                     {"rsumino", xfs::kSbRsumIno},
                                     {"rextsize", xfs::kSbRtExtSize},
                                     {"agblocks", xfs::kSbAgBlocks},
                                     {"agcount", xfs::kSbAgCount},
                                     {"rbmblocks", xfs::kSbRbmBlocks},
                                     {"logblocks", xfs::kSbLogBlocks},
                                     {"versionnum", xfs::kSbVersionNum},
                                     {"sectsize", xfs::kSbSectSize},
                                     {"inodesize", xfs::kSbInodeSize},
                                     {"inopblock", xfs::kSbInoPBlock},
                                     {"blocklog", xfs::kSbBlockLog},
                                     {"sectlog", xfs::kSbSectLog},
                                     {"inodelog", xfs::kSbInodeLog},
                                     {"inopblog", xfs::kSbInoPBlog},
                                     {"agblklog", xfs::kSbAgBlkLog},
                                     {"rextslog", xfs::kSbRextsLog},
                                     {"inprogress", xfs::kSbInProgress},
                                     {"imax_pct", xfs::kSbImaxPct},
                                     {"icount", xfs::kSbIcount},
                                     {"ifree", xfs::kSbIfree},
                                     {"fdblocks", xfs::kSbFdBlocks},
                                     {"frextents", xfs::kSbFrExtents},
                                     {"uquotino", xfs::kSbUquotIno},
                                     {"gquotino", xfs::kSbGquotIno},
                                     {"qflags", xfs::kSbQflags},
                                     {"flags", xfs::kSbFlags},
                                     {"shared_vn", xfs::kSbSharedVn},
                                     {"inoalignmt", xfs::kSbInoAlignmt},
                                     {"unit", xfs::kSbUnit},
                                     {"width", xfs::kSbWidth},
                                     {"dirblklog", xfs::kSbDirBlkLog},
                                     {"logsectlog", xfs::kSbLogSectLog},
                                     {"logsectsize", xfs::kSbLogSectSize},
                                     {"logsunit", xfs::kSbLogSunit},
                                     {"features2", xfs::kSbFeatures2},
                                     {"bad_features2", xfs::kSbBadFeatures2},
                                     {"features_compat", xfs::kSbFeaturesCompat},
                                     {"features_ro_compat", xfs::kSbFeaturesRoCompat},
                                     {"features_incompat", xfs::kSbFeaturesIncompat},
                                     {"features_log_incompat", xfs::kSbFeaturesLogIncompat},
                                     {"spino_align", xfs::kSbSpinoAlign},
                                     {"pquotino", xfs::kSbPquotIno},
                                     {"lsn", xfs::kSbLsn}};

// Appends one name per set bit of `bits`, lowest bit first, to whatever `names` already holds. An
// empty `known` is allowed and gives every set bit its prefixed hex form.
void AddNames(std::vector<std::string>& names, std::uint32_t bits, std::span<const FeatureName> known,
              const char* unknownPrefix) {
  for (std::uint32_t n = 0; n < 32; ++n) {
    const std::uint32_t bit = 1u << n;
    if (!(bits & bit)) continue;
    // The name for an unknown bit is built first and replaced on a match, so a bit missing from
    // the table still shows up in the list.
    std::string name = std::string(unknownPrefix) + "0x" + HexDigits(bit, 8);
    for (const FeatureName& k : known)
      if (k.bit == bit) name = k.name;
    // Two words can carry the same name: FTYPE is 0x200 in features2 and 0x1 in the incompat word,
    // and PARENT is in both as well. The name is kept once, at the place where it first appeared.
    bool repeated = false;
    for (const std::string& had : names) repeated = repeated || had == name;
    if (!repeated) names.push_back(name);
  }
}

// Shifting a 32-bit value by 32 or more is undefined, and `log` is a raw byte from the disk that
// may be up to 255, hence the 0.
std::uint32_t Bit(std::uint8_t log) { return log < 32 ? 1u << log : 0; }

// Expects `s` fully decoded from `b`. Later checks lean on earlier ones: a comparison with the
// block size or AG size runs only where that size was found sound, so one bad field does not set
// off a chain of further codes.
void Check(XfsSuperblock& s, std::span<const std::uint8_t> b) {
  auto problem = [&](XfsProblem p) { s.problems.push_back(p); };
  if (b.size() < xfs::kSbCrcOffset) problem(XfsProblem::kShort);
  if (s.magic != xfs::kSuperblockMagic) problem(XfsProblem::kBadMagic);
  if (s.Version() != 4 && s.Version() != 5) problem(XfsProblem::kBadVersion);
  // The size is stored twice, as a number and as its log2, and the two must agree: 4096 goes with
  // 12. The range is tested before Bit is called.
  const bool blockSound =
      s.blockLog >= xfs::kMinBlockLog && s.blockLog <= xfs::kMaxBlockLog && s.blockSize == Bit(s.blockLog);
  if (!blockSound) problem(XfsProblem::kBadBlockSize);
  // The log's range is tested first and ends the condition early, so Bit sees only logs within the
  // limits. The comparison with the block size is left out when the block size is itself unsound.
  if (s.sectorLog < xfs::kMinSectLog || s.sectorLog > xfs::kMaxSectLog || s.sectorSize != Bit(s.sectorLog) ||
      (blockSound && s.sectorSize > s.blockSize))
    problem(XfsProblem::kBadSectorSize);
  const bool inodeSound = s.inodeLog >= xfs::kMinInodeLog && s.inodeLog <= xfs::kMaxInodeLog &&
                          s.inodeSize == Bit(s.inodeLog) && (!blockSound || s.inodeSize <= s.blockSize);
  if (!inodeSound) problem(XfsProblem::kBadInodeSize);
  // Both forms of the ratio must match: 4096-byte blocks with 512-byte inodes need 8 inodes per
  // block and a log of 12 - 9 = 3. Requiring `inodeSound` also keeps the division away from an
  // inode size of 0.
  if (blockSound && inodeSound &&
      (s.inodesPerBlock != s.blockSize / s.inodeSize || s.inodesPerBlockLog != s.blockLog - s.inodeLog))
    problem(XfsProblem::kBadInodesPerBlock);
  // AGs of agblocks each, the last one possibly shorter but of 64 blocks at least.
  const bool agSound = s.agBlocks >= 64 && s.agCount != 0 && s.agBlockLog < 32 &&
                       s.agBlockLog == std::bit_width(s.agBlocks - 1) &&
                       s.dataBlocks <= std::uint64_t{s.agCount} * s.agBlocks &&
                       s.dataBlocks >= std::uint64_t{s.agCount - 1} * s.agBlocks + 64;
  // `agBlockLog` must be the log2 of `agBlocks` rounded up: 1000 blocks give bit_width(999) = 10,
  // and 1024 give bit_width(1023) = 10 too. With 4 AGs of 1000 blocks, `dataBlocks` may run from 3
  // * 1000 + 64 = 3064 to 4000. The tests for 0 come before the subtractions, which would
  // otherwise wrap.
  if (!agSound) problem(XfsProblem::kBadAgGeometry);
  // The sum is the log2 of the directory block size: 12 + 1 means 8192 bytes.
  if (blockSound && s.blockLog + s.dirBlockLog > xfs::kMaxDirBlockLog) problem(XfsProblem::kBadDirBlockSize);
  // Sound AG geometry keeps `agBlockLog` below 32; with the second log held below 32 too, the
  // shifts below stay within 64 bits.
  if (agSound && s.inodesPerBlockLog < 32) {
    const unsigned shift = s.agBlockLog + s.inodesPerBlockLog;
    const std::uint64_t ag = shift < 64 ? s.rootInode >> shift : 0;
    // An inode number is AG, block and index packed from high bits to low. With logs of 10 and 3,
    // inode 128 lies in AG 0, block 128 >> 3 = 16.
    const std::uint64_t block = (s.rootInode >> s.inodesPerBlockLog) & ((std::uint64_t{1} << s.agBlockLog) - 1);
    if (shift >= 64 || ag >= s.agCount || block >= s.agBlocks || s.rootInode == 0) problem(XfsProblem::kBadRootInode);
    // 0 stands for an external log, which has no place in this volume to check.
    if (s.logStart != 0) {
      const std::uint64_t logAg = s.logStart >> s.agBlockLog;
      const std::uint64_t logBlock = s.logStart & ((std::uint64_t{1} << s.agBlockLog) - 1);
      // The log has to lie within a single AG. The sum is made in 64 bits, so a huge `logBlocks`
      // cannot wrap round to a small one.
      if (logAg >= s.agCount || logBlock + s.logBlocks > s.agBlocks) problem(XfsProblem::kBadLog);
    }
  }
  // The CRC covers exactly one volume sector, so `b` is cut to that length even if it is longer. A
  // `b` shorter than the sector cannot be summed: the stored value is still read for display,
  // while `crcCheck` stays kNotChecked and `computedCrc` stays 0.
  if (s.V5() && s.sectorSize >= 512 && b.size() >= s.sectorSize) {
    s.crcCheck = XfsCheckCrc(b.first(s.sectorSize), xfs::kSbCrcOffset, &s.crc, &s.computedCrc);
    if (s.crcCheck == CrcCheck::kDiffers) problem(XfsProblem::kCrcMismatch);
  } else if (s.V5()) {
    s.crc = ReadLe(b, xfs::kSbCrcOffset, 4);
  }
}

}  // namespace

// Before v5 the features2 word counts only when the MOREBITS flag is set in the version word;
// without it, the bit in features2 is ignored.
bool XfsSuperblock::HasFtype() const {
  return V5() ? true : (versionNum & xfs::kVersionMoreBits) && (features2 & xfs::kFeatures2Ftype);
}
// The version test matters for a struct filled by hand; DecodeXfsSuperblock already leaves the
// incompat word at 0 for anything but v5.
bool XfsSuperblock::Bigtime() const { return V5() && (featuresIncompat & xfs::kIncompatBigtime); }
bool XfsSuperblock::Nrext64() const { return V5() && (featuresIncompat & xfs::kIncompatNrext64); }

// Chains the CRC over three pieces, passing each result on as the next seed, so the input needs
// neither a copy nor a change. For 512 bytes and an offset of 100 the pieces are 100 bytes, 4
// zeros and 408 bytes. Bytes that end before the CRC field does are summed as they are.
std::uint32_t XfsChecksum(std::span<const std::uint8_t> bytes, std::size_t crcOffset) {
  constexpr std::uint8_t kZeros[4] = {};
  if (crcOffset + 4 > bytes.size()) return Crc32c(bytes);
  std::uint32_t crc = Crc32c(bytes.first(crcOffset));
  crc = Crc32c(kZeros, 4, crc);
  return Crc32c(bytes.subspan(crcOffset + 4), crc);
}

// Either output pointer may be null. Both targets keep their old values when the result is
// kNotChecked.
CrcCheck XfsCheckCrc(std::span<const std::uint8_t> bytes, std::size_t crcOffset, std::uint32_t* stored,
                     std::uint32_t* computed) {
  if (crcOffset + 4 > bytes.size()) return CrcCheck::kNotChecked;
  const std::uint32_t has = ReadLe(bytes, crcOffset, 4), is = XfsChecksum(bytes, crcOffset);
  if (stored) *stored = has;
  if (computed) *computed = is;
  return has == is ? CrcCheck::kMatches : CrcCheck::kDiffers;
}

// Hyphens go in before bytes 4, 6, 8 and 10, which makes 36 characters. Missing bytes of a short
// span read as 00, and bytes after the sixteenth are ignored.
std::string XfsUuidText(std::span<const std::uint8_t> b) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const std::uint8_t byte = i < b.size() ? b[i] : 0;
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Looks at three fields only, so a sector that passes may still decode with problems, such as a
// block size that disagrees with its log.
bool LooksLikeXfsSuperblock(std::span<const std::uint8_t> b) {
  const std::uint64_t blockSize = ReadBe(b, xfs::kSbBlockSize);
  const int version = static_cast<int>(ReadBe(b, xfs::kSbVersionNum) & xfs::kVersionNumberMask);
  return ReadBe(b, xfs::kSbMagic) == xfs::kSuperblockMagic && blockSize >= 512 && blockSize <= 65536 &&
         std::has_single_bit(blockSize) && (version == 4 || version == 5);
}

// Always returns a struct, whatever the bytes hold; the caller learns of trouble from `problems`
// and `crcCheck`.
XfsSuperblock DecodeXfsSuperblock(std::span<const std::uint8_t> b) {
  XfsSuperblock s;
  auto u8 = [&](BeField f) { return static_cast<std::uint8_t>(ReadBe(b, f)); };
  auto u16 = [&](BeField f) { return static_cast<std::uint16_t>(ReadBe(b, f)); };
  auto u32 = [&](BeField f) { return static_cast<std::uint32_t>(ReadBe(b, f)); };
  s.magic = u32(xfs::kSbMagic);
  s.blockSize = u32(xfs::kSbBlockSize);
  s.dataBlocks = ReadBe(b, xfs::kSbDataBlocks);
  s.rtBlocks = ReadBe(b, xfs::kSbRtBlocks);
  s.rtExtents = ReadBe(b, xfs::kSbRtExtents);
  // The second UUID is copied whatever the version; XfsVolumeOf decides by the META_UUID feature
  // which of the two counts.
  for (std::size_t i = 0; i < 16; ++i) {
    s.uuidBytes[i] = static_cast<std::uint8_t>(ReadBe(b, xfs::kSbUuid.offset + i, 1));
    s.metaUuidBytes[i] = static_cast<std::uint8_t>(ReadBe(b, xfs::kSbMetaUuid.offset + i, 1));
  }
  s.uuid = XfsUuidText(s.uuidBytes);
  s.logStart = ReadBe(b, xfs::kSbLogStart);
  s.rootInode = ReadBe(b, xfs::kSbRootIno);
  s.rtBitmapInode = ReadBe(b, xfs::kSbRbmIno);
  s.rtSummaryInode = ReadBe(b, xfs::kSbRsumIno);
  s.rtExtentSize = u32(xfs::kSbRtExtSize);
  s.agBlocks = u32(xfs::kSbAgBlocks);
  s.agCount = u32(xfs::kSbAgCount);
  s.rtBitmapBlocks = u32(xfs::kSbRbmBlocks);
  s.logBlocks = u32(xfs::kSbLogBlocks);
  s.versionNum = u16(xfs::kSbVersionNum);
  s.sectorSize = u16(xfs::kSbSectSize);
  s.inodeSize = u16(xfs::kSbInodeSize);
  s.inodesPerBlock = u16(xfs::kSbInoPBlock);
  const std::string name = GlyphText(b, Field{xfs::kSbFname.offset, xfs::kSbFname.width});
  // Where there is no 0, find gives npos and substr keeps the whole name.
  s.label = name.substr(0, name.find('\0'));
  s.blockLog = u8(xfs::kSbBlockLog);
  s.sectorLog = u8(xfs::kSbSectLog);
  s.inodeLog = u8(xfs::kSbInodeLog);
  s.inodesPerBlockLog = u8(xfs::kSbInoPBlog);
  s.agBlockLog = u8(xfs::kSbAgBlkLog);
  s.rtExtentsLog = u8(xfs::kSbRextsLog);
  s.inProgress = u8(xfs::kSbInProgress);
  s.maxInodePercent = u8(xfs::kSbImaxPct);
  s.inodeCount = ReadBe(b, xfs::kSbIcount);
  s.freeInodes = ReadBe(b, xfs::kSbIfree);
  s.freeDataBlocks = ReadBe(b, xfs::kSbFdBlocks);
  s.freeRtExtents = ReadBe(b, xfs::kSbFrExtents);
  s.inodeAlignment = u32(xfs::kSbInoAlignmt);
  s.stripeUnit = u32(xfs::kSbUnit);
  s.stripeWidth = u32(xfs::kSbWidth);
  s.dirBlockLog = u8(xfs::kSbDirBlkLog);
  s.features2 = u32(xfs::kSbFeatures2);
  s.badFeatures2 = u32(xfs::kSbBadFeatures2);
  // Relies on `versionNum` having been set above. For other versions these words keep their 0,
  // whatever the bytes there hold.
  if (s.V5()) {
    s.featuresCompat = u32(xfs::kSbFeaturesCompat);
    s.featuresRoCompat = u32(xfs::kSbFeaturesRoCompat);
    s.featuresIncompat = u32(xfs::kSbFeaturesIncompat);
    s.featuresLogIncompat = u32(xfs::kSbFeaturesLogIncompat);
    s.lsn = ReadBe(b, xfs::kSbLsn);
  }
  // Has to come last, since Check compares fields from all over the struct.
  Check(s, b);
  return s;
}

// A version word of 0xB4A5 gives V5, NLINK, ALIGN, LOGV2, EXTFLG, DIRV2 and MOREBITS, after which
// the names from the feature words follow.
std::vector<std::string> XfsFeatureNames(const XfsSuperblock& s) {
  std::vector<std::string> names{"V" + DecimalText(static_cast<std::uint64_t>(s.Version()))};
  AddNames(names, s.versionNum & ~xfs::kVersionNumberMask, kVersionNames, "VERSION_");
  if (s.versionNum & xfs::kVersionMoreBits) AddNames(names, s.features2, kFeatures2Names, "FEATURES2_");
  if (!s.V5()) return names;
  // No compat names are known here, so each set bit appears as COMPAT_0x and its value.
  AddNames(names, s.featuresCompat, {}, "COMPAT_");
  AddNames(names, s.featuresRoCompat, kRoCompatNames, "RO_COMPAT_");
  AddNames(names, s.featuresIncompat, kIncompatNames, "INCOMPAT_");
  AddNames(names, s.featuresLogIncompat, kLogIncompatNames, "LOG_INCOMPAT_");
  return names;
}

// The span points at a table with static lifetime, so callers may keep it.
std::span<const XfsNamedField> XfsSuperblockFields() { return kFields; }

}  // namespace glim2
