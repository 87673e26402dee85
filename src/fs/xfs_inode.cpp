/*
 * Decodes the bytes of one on-disk inode into an XfsInode, and names the core's fields for
 * display. ReadXfsInode fetches the bytes and passes them to DecodeXfsInode, which reads the core,
 * checks it against the volume, works out where the two forks lie and leaves the data fork to
 * DecodeDataFork. Version and flags2 must be read early, because they decide how times and extent
 * counts are stored. Faults are collected in the inode's problems and decoding goes on, so callers
 * get whatever could be read.
 */
#include "fs/xfs_inode.h"

#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

// The core in its order, the extent counts apart: with nrext64 they move to 64 and 32 bits.
constexpr XfsNamedField kCoreHead[] = {{"core.magic", xfs::kDiMagic},
                                       {"core.mode", xfs::kDiMode},
                                       {"core.version", xfs::kDiVersion},
                                       {"core.format", xfs::kDiFormat},
                                       {"core.onlink", xfs::kDiOnlink},
                                       {"core.uid", xfs::kDiUid},
                                       {"core.gid", xfs::kDiGid},
                                       {"core.nlinkv2", xfs::kDiNlink},
                                       {"core.projid_lo", xfs::kDiProjIdLo},
                                       {"core.projid_hi", xfs::kDiProjIdHi},
                                       {"core.size", xfs::kDiSize},
                                       {"core.nblocks", xfs::kDiNblocks},
                                       {"core.extsize", xfs::kDiExtSize}};
constexpr XfsNamedField kCounts[] = {{"core.nextents", xfs::kDiNextents}, {"core.naextents", xfs::kDiAnextents}};
constexpr XfsNamedField kBigCounts[] = {{"core.nextents", xfs::kDiBigNextents},
                                        {"core.naextents", xfs::kDiBigAnextents}};
constexpr XfsNamedField kCoreTail[] = {{"core.forkoff", xfs::kDiForkOff},   {"core.aformat", xfs::kDiAformat},
                                       {"core.dmevmask", xfs::kDiDmevmask}, {"core.dmstate", xfs::kDiDmstate},
                                       {"core.gen", xfs::kDiGen},           {"next_unlinked", xfs::kDiNextUnlinked}};
constexpr XfsNamedField kV3Fields[] = {{"v3.change_count", xfs::kDiChangeCount},
                                       {"v3.lsn", xfs::kDiLsn},
                                       {"v3.flags2", xfs::kDiFlags2},
                                       {"v3.cowextsize", xfs::kDiCowExtSize},
                                       {"v3.inumber", xfs::kDiIno}};

// Indexed by the XfsForkFormat value, so the order must follow that enum.
constexpr const char* kFormatNames[] = {"dev", "local", "extents", "btree", "uuid", "rmap"};

// Bigtime is one 64-bit count of nanoseconds from an earlier epoch, moved to 1970 by the offset. A
// raw value of 1500000000 gives 1 second less the offset, and 500000000 nanoseconds.
XfsTime TimeAt(std::span<const std::uint8_t> b, std::size_t offset, bool bigtime) {
  const std::uint64_t raw = ReadBe(b, offset, 8);
  if (bigtime)
    return {static_cast<std::int64_t>(raw / 1000000000u) - xfs::kBigtimeEpochOffset,
            static_cast<std::uint32_t>(raw % 1000000000u)};
  // The classic form has seconds in the upper half and nanoseconds in the lower. The seconds are
  // signed: 0xFFFFFFFF is -1, one second before 1970.
  return {static_cast<std::int32_t>(raw >> 32), static_cast<std::uint32_t>(raw)};
}

// Compares against XfsForkFormat's values as plain numbers: 0 device, 1 local, 2 extents, 3
// B+tree.
bool FormatFits(const XfsInode& n) {
  switch (n.Type()) {
    case 0100000:  // a regular file: its blocks, never local
      return n.format == 2 || n.format == 3;
    // Directories and symlinks may also be small enough to sit in the inode itself.
    case 0040000:
    case 0120000:
      return n.format >= 1 && n.format <= 3;
    // Character and block devices, FIFOs and sockets have no data blocks, so only the device
    // format fits.
    case 0020000:
    case 0060000:
    case 0010000:
    case 0140000:
      return n.format == 0;
    // An inode with mode 0, as a free one has, ends here too and is reported as kBadFormat.
    default:
      return false;
  }
}

// Needs the fork's offset and size, the format, the file size and nextents already set in the
// inode.
void DecodeDataFork(XfsInode& n, std::span<const std::uint8_t> b, const XfsVolume& v) {
  // If the bytes end before the fork does, the fork is taken as empty; the local and extents cases
  // then keep nothing rather than read past the end.
  const std::span<const std::uint8_t> fork = n.dataForkOffset + n.dataForkSize <= b.size()
                                                 ? b.subspan(n.dataForkOffset, n.dataForkSize)
                                                 : std::span<const std::uint8_t>();
  switch (static_cast<XfsForkFormat>(n.format)) {
    case XfsForkFormat::kLocal:
      if (n.size > fork.size()) n.problems.push_back(XfsProblem::kBadLocalSize);
      n.local.assign(fork.begin(),
                     fork.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(n.size, fork.size())));
      break;
    case XfsForkFormat::kExtents: {
      // At 16 bytes a record, a 336-byte fork has room for 21. A larger nextents is reported, and
      // only those 21 are decoded.
      const std::uint64_t fits = fork.size() / xfs::kExtentRecordSize;
      if (n.nextents > fits) n.problems.push_back(XfsProblem::kBadExtentCount);
      for (std::uint64_t i = 0; i < n.nextents && i < fits; ++i)
        n.extents.push_back(DecodeXfsExtent(fork.subspan(i * xfs::kExtentRecordSize), v));
      break;
    }
    case XfsForkFormat::kBtree: {
      XfsBmapRoot& r = n.bmapRoot;
      r.level = static_cast<std::uint16_t>(ReadBe(fork, xfs::kBmdrLevel));
      r.numRecs = static_cast<std::uint16_t>(ReadBe(fork, xfs::kBmdrNumRecs));
      // The test for a fork smaller than the header keeps the unsigned subtraction from wrapping
      // to a huge capacity.
      r.maxRecs =
          fork.size() < xfs::kBmdrHeader
              ? 0
              : static_cast<std::uint16_t>((fork.size() - xfs::kBmdrHeader) / (xfs::kBmapKeySize + xfs::kBmapPtrSize));
      if (r.level == 0 || r.level > xfs::kMaxBmapLevels) n.problems.push_back(XfsProblem::kBadLevel);
      if (r.numRecs > r.maxRecs || r.numRecs == 0) n.problems.push_back(XfsProblem::kBadCount);
      // Pointers start after room for maxRecs keys, not after the numRecs in use. With a 4-byte
      // header and 8-byte keys and pointers, a 336-byte fork has maxRecs (336 - 4) / 16 = 20, so
      // they start at byte 164.
      const std::size_t pointers = xfs::kBmdrHeader + std::size_t{r.maxRecs} * xfs::kBmapKeySize;
      // Both bounds are needed, since a damaged numRecs may exceed what the fork holds.
      for (std::size_t i = 0; i < r.numRecs && i < r.maxRecs; ++i) {
        r.keys.push_back(ReadBe(fork, xfs::kBmdrHeader + i * xfs::kBmapKeySize, 8));
        r.pointers.push_back(ReadBe(fork, pointers + i * xfs::kBmapPtrSize, 8));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// From the top bit down, the record packs 1 bit of unwritten flag, 54 of file offset, 52 of start
// block and 21 of length. With l0 = 0xA00 and l1 = 0xC800002, the file offset is 5, the start
// block 100 and the length 2.
XfsExtent DecodeXfsExtent(std::span<const std::uint8_t> b, const XfsVolume& v) {
  const std::uint64_t l0 = ReadBe(b, 0, 8), l1 = ReadBe(b, 8, 8);
  XfsExtent e;
  e.unwritten = l0 >> 63;
  e.fileOffset = (l0 >> 9) & ((std::uint64_t{1} << 54) - 1);
  // The start block straddles the two words: its upper 9 bits end l0 and its lower 43 begin l1.
  e.startBlock = ((l0 & 0x1FF) << 43) | (l1 >> 21);
  e.length = static_cast<std::uint32_t>(l1 & 0x1FFFFF);
  const XfsAgBlock at = XfsSplitFsBlock(v, e.startBlock);
  e.ag = at.ag;
  e.agBlock = at.block;
  e.linearBlock = XfsLinearBlock(v, e.startBlock);
  return e;
}

// The UINT64_MAX test must come before the last sum, which would wrap and pass. The AG test is
// separate because a run may not cross into the next group: with 1000 blocks in an AG, block 990
// can take a length of 10 but not 11.
bool XfsExtentSound(const XfsExtent& e, const XfsVolume& v) {
  return e.length != 0 && e.linearBlock != UINT64_MAX && std::uint64_t{e.agBlock} + e.length <= v.agBlocks &&
         e.linearBlock + e.length <= v.dataBlocks;
}

XfsInode DecodeXfsInode(std::span<const std::uint8_t> b, const XfsVolume& v, std::uint64_t number) {
  XfsInode n;
  n.number = number;
  auto u32 = [&](BeField f) { return static_cast<std::uint32_t>(ReadBe(b, f)); };
  n.magic = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiMagic));
  n.mode = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiMode));
  n.version = static_cast<std::uint8_t>(ReadBe(b, xfs::kDiVersion));
  n.format = static_cast<std::uint8_t>(ReadBe(b, xfs::kDiFormat));
  n.onlink = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiOnlink));
  n.uid = u32(xfs::kDiUid);
  n.gid = u32(xfs::kDiGid);
  // Version 1 inodes keep their link count in the older 16-bit field.
  n.nlink = n.version == 1 ? n.onlink : u32(xfs::kDiNlink);
  // The project ID is stored in two 16-bit halves: low 1 and high 1 make 65537.
  n.projectId = u32(xfs::kDiProjIdLo) | u32(xfs::kDiProjIdHi) << 16;
  const bool v3 = n.version == 3;
  // On older inodes the place of flags2 belongs to the data fork, so it is read on v3 only and
  // otherwise stays 0.
  if (v3) {
    n.flags2 = ReadBe(b, xfs::kDiFlags2);
  } else {
    n.flushIter = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiFlushIter));
  }
  // Must be settled before the times are decoded, as all of them share this encoding.
  n.bigtime = v3 && (n.flags2 & xfs::kFlags2Bigtime);
  n.accessTime = TimeAt(b, xfs::kDiAtime, n.bigtime);
  n.modifyTime = TimeAt(b, xfs::kDiMtime, n.bigtime);
  n.changeTime = TimeAt(b, xfs::kDiCtime, n.bigtime);
  n.size = ReadBe(b, xfs::kDiSize);
  n.nblocks = ReadBe(b, xfs::kDiNblocks);
  n.extentSizeHint = u32(xfs::kDiExtSize);
  const bool nrext64 = v3 && (n.flags2 & xfs::kFlags2Nrext64);
  n.nextents = nrext64 ? ReadBe(b, xfs::kDiBigNextents) : u32(xfs::kDiNextents);
  n.anextents = nrext64 ? u32(xfs::kDiBigAnextents) : u32(xfs::kDiAnextents);
  n.forkOffset = static_cast<std::uint8_t>(ReadBe(b, xfs::kDiForkOff));
  n.attrFormat = static_cast<std::uint8_t>(ReadBe(b, xfs::kDiAformat));
  n.dmevmask = u32(xfs::kDiDmevmask);
  n.dmstate = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiDmstate));
  n.flags = static_cast<std::uint16_t>(ReadBe(b, xfs::kDiFlags));
  n.generation = u32(xfs::kDiGen);
  n.nextUnlinked = u32(xfs::kDiNextUnlinked);
  if (v3) {
    n.changeCount = ReadBe(b, xfs::kDiChangeCount);
    n.lsn = ReadBe(b, xfs::kDiLsn);
    n.cowExtentSize = u32(xfs::kDiCowExtSize);
    n.createTime = TimeAt(b, xfs::kDiCrtime, n.bigtime);
    n.ownNumber = ReadBe(b, xfs::kDiIno);
    for (std::size_t i = 0; i < 16; ++i) n.uuid[i] = static_cast<std::uint8_t>(ReadBe(b, xfs::kDiUuid.offset + i, 1));
  }

  auto problem = [&](XfsProblem p) { n.problems.push_back(p); };
  // Without an inode size from the volume, the bytes given are taken as the whole inode.
  const std::size_t size = v.inodeSize != 0 ? v.inodeSize : b.size();
  if (b.size() < size || size < xfs::kDinodeCoreV3) problem(XfsProblem::kShort);
  if (n.magic != xfs::kInodeMagic) problem(XfsProblem::kBadMagic);
  // Version 3 and a v5 volume go together, so either one without the other is a fault.
  if (n.version < 1 || n.version > 3 || v3 != v.v5) problem(XfsProblem::kBadInodeVersion);
  // The CRC covers the whole inode, so with fewer bytes crcCheck stays kNotChecked and the number
  // and UUID are not compared either.
  if (v3 && b.size() >= size) {
    n.crcCheck = XfsCheckCrc(b.first(size), xfs::kDiCrcOffset, &n.crc, &n.computedCrc);
    if (n.crcCheck == CrcCheck::kDiffers) problem(XfsProblem::kCrcMismatch);
    if (n.ownNumber != number) problem(XfsProblem::kBadInodeNumber);
    if (n.uuid != v.uuid) problem(XfsProblem::kBadUuid);
  }
  if (!FormatFits(n)) problem(XfsProblem::kBadFormat);
  if (n.IsRegular() && (n.flags & xfs::kDiFlagRealtime)) problem(XfsProblem::kRealtimeFile);
  // The literal area past the core holds the data fork, then the attribute fork from forkoff * 8.
  const std::uint32_t core = v3 ? xfs::kDinodeCoreV3 : xfs::kDinodeCoreV2;
  // An inode no larger than its core gets an empty literal area instead of a wrapped size.
  const std::uint32_t literal = size > core ? static_cast<std::uint32_t>(size - core) : 0;
  const std::uint32_t attrAt = std::uint32_t{n.forkOffset} * 8;
  // With such an offset the data fork takes the whole literal area and the attribute fork stays
  // empty.
  if (attrAt >= literal && n.forkOffset != 0) problem(XfsProblem::kBadForkOffset);
  n.dataForkOffset = core;
  // For a 512-byte inode with a 176-byte core, the literal area is 336 bytes. A forkOffset of 24
  // puts the split at 192: the data fork has 192 bytes from 176, the attribute fork 144 from 368.
  n.dataForkSize = n.forkOffset != 0 && attrAt < literal ? attrAt : literal;
  if (n.forkOffset != 0 && attrAt < literal) {
    n.attrForkOffset = core + attrAt;
    n.attrForkSize = literal - attrAt;
    if (n.attrFormat < 1 || n.attrFormat > 3) problem(XfsProblem::kBadFormat);
  }
  // Comes last, since it relies on the fork bounds just set.
  DecodeDataFork(n, b, v);
  return n;
}

XfsInode ReadXfsInode(DiskServices& disk, const XfsVolume& volume, std::uint64_t number) {
  std::vector<std::uint8_t> bytes;
  const std::uint8_t status = ReadXfsInodeBytes(disk, volume, number, bytes);
  if (status == kStatusOk) return DecodeXfsInode(bytes, volume, number);
  XfsInode n;
  n.number = number;
  // The place is worked out again only to tell a number outside the volume from a failed read.
  // Either way, all but the number and this problem keep their defaults.
  n.problems.push_back(LocateXfsInode(volume, number).sector < 0 ? XfsProblem::kBadInodeLocation
                                                                 : XfsProblem::kUnreadable);
  return n;
}

const char* XfsForkFormatName(std::uint8_t format) {
  return format < std::size(kFormatNames) ? kFormatNames[format] : "?";
}

std::vector<XfsNamedField> XfsInodeCoreFields(const XfsInode& inode) {
  // Must stay the same test as nrext64 in DecodeXfsInode, or the counts would be shown at other
  // offsets than they were read from.
  const bool v3 = inode.version == 3, big = v3 && (inode.flags2 & xfs::kFlags2Nrext64);
  std::vector<XfsNamedField> fields(std::begin(kCoreHead), std::end(kCoreHead));
  // The parts follow the head in the core's order; before v3 the last one is an empty span and
  // adds nothing.
  for (const auto& part :
       {std::span<const XfsNamedField>(big ? kBigCounts : kCounts), std::span<const XfsNamedField>(kCoreTail),
        v3 ? std::span<const XfsNamedField>(kV3Fields) : std::span<const XfsNamedField>()})
    fields.insert(fields.end(), part.begin(), part.end());
  return fields;
}

}  // namespace glim2
