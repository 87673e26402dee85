/*
 * Finds, reads and decodes ext inodes, and maps a drive sector back to the inodes that begin in
 * it. A number is turned into a group, then into a block, sector and byte of that group's inode
 * table; the bytes read there go to DecodeExtInode, which touches no disk. Failures travel as
 * text: a place with sector -1 carries its problem, which ends up among the problems of the
 * returned inode. ExtInodeReader takes the same path but keeps the last group's descriptor and the
 * last table block between calls.
 */
#include "fs/ext_inode.h"

#include <algorithm>
#include <array>

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/ext_checksum.h"
#include "fs/ext_fields.h"
#include "fs/ext_group_descriptor.h"

namespace glim2 {
namespace {

// The inode's extra fields reach this far past its first 128 bytes.
bool Fits(const ExtInode& n, std::size_t size, Field field) {
  // Two limits apply: the inode must claim the field through extraIsize, and the bytes given must
  // really contain it. With extraIsize 32 the claim ends at 160, so a 4-byte field at 144 fits and
  // one at 160 does not.
  return size > ext::kGoodOldInodeSize && ext::kGoodOldInodeSize + n.extraIsize >= field.offset + field.width &&
         size >= field.offset + field.width;
}

ExtTime TimeOf(std::span<const std::uint8_t> b, const ExtInode& n, Field seconds, Field extra) {
  ExtTime t;
  // The low word is signed, so times before 1970 come out negative. The two low bits of the extra
  // word then add multiples of 2^32 seconds and the rest are nanoseconds: an extra word of 5 adds
  // 2^32 seconds and 1 nanosecond.
  t.seconds = static_cast<std::int32_t>(ReadLe(b, seconds));
  if (Fits(n, b.size(), extra)) {
    std::uint32_t e = ReadLe(b, extra);
    t.seconds += std::int64_t{e & 3} << 32;
    t.nanoseconds = e >> 2;
    t.precise = true;
  }
  return t;
}

// The flags decide before the type does, and inline data before extents. Needs flags, type, size
// and blocks512 already decoded.
ExtBlocksKind KindOf(const ExtInode& n) {
  if (n.flags & ext::kFlagInlineData) return ExtBlocksKind::kInlineData;
  if (n.flags & ext::kFlagExtents) return ExtBlocksKind::kExtents;
  switch (n.type) {
    case ExtFileType::kRegular:
    case ExtFileType::kDirectory:
      return ExtBlocksKind::kBlockMap;
    case ExtFileType::kSymlink:
      // A target shorter than i_block lives in it, with no block counted.
      return n.size < ext::kBlock.width && n.blocks512 == 0 ? ExtBlocksKind::kFastSymlink : ExtBlocksKind::kBlockMap;
    default:
      return ExtBlocksKind::kNone;
  }
}

// Over the whole inode with its checksum fields counted as zero, from the
// inode's own seed.
void CheckChecksum(std::span<const std::uint8_t> b, const ExtVolume& v, ExtInode& n) {
  // One answer steers both the stored and the computed value, so that 16 bits are compared with 16
  // and 32 with 32.
  bool high = Fits(n, b.size(), ext::kChecksumHi);
  n.checksum = ReadLe(b, ext::kChecksumLo) | (high ? ReadLe(b, ext::kChecksumHi) << 16 : 0);
  n.computedChecksum = ExtInodeChecksum(b, ExtInodeChecksumSeed(v, n.number, n.generation), high);
  n.checksumCheck = ExtCheckOf(n.checksum, n.computedChecksum);
}

// The inode size of bytes at `place`: "", or the problem in words.
std::string ReadInodeBytesAt(DiskServices& disk, const ExtVolume& v, const ExtInodePlace& place, std::uint32_t number,
                             std::vector<std::uint8_t>& bytes) {
  // On a failure, here or in the read below, `bytes` keeps what it held before.
  if (place.sector < 0) return place.problem;
  // An inode is at most a block and never crosses one: its sectors are read whole.
  std::uint32_t sectors = (place.byte + v.inodeSize + kSectorSize - 1) / kSectorSize;
  // The count above is rounded up: 256 bytes from byte 256 need one sector of 512, and a 1024-byte
  // inode from byte 0 needs two.
  std::vector<std::uint8_t> read(std::size_t{sectors} * kSectorSize);
  if (disk.ReadSectors(place.sector, sectors, read.data()) != kStatusOk)
    return "Ошибка чтения inode "_dos + DecimalText(number);
  bytes.assign(read.begin() + place.byte, read.begin() + place.byte + v.inodeSize);
  return {};
}

}  // namespace

// The order of steps matters: extraIsize is settled before the times and the checksum look at
// extra fields, generation before the checksum seed uses it, and size, flags and block count
// before KindOf.
ExtInode DecodeExtInode(std::span<const std::uint8_t> b, const ExtVolume& v, std::uint32_t number) {
  ExtInode n;
  n.number = number;
  n.mode = static_cast<std::uint16_t>(ReadLe(b, ext::kMode));
  n.type = static_cast<ExtFileType>(n.mode >> 12);
  n.links = static_cast<std::uint16_t>(ReadLe(b, ext::kLinksCount));
  n.uid = ReadLe(b, ext::kUidLo) | ReadLe(b, ext::kUidHi) << 16;
  n.gid = ReadLe(b, ext::kGidLo) | ReadLe(b, ext::kGidHi) << 16;
  n.size = ReadLe(b, ext::kSizeLo) | std::uint64_t{ReadLe(b, ext::kSizeHi)} << 32;
  n.flags = ReadLe(b, ext::kFlags);
  // As an example of the conversion below, a count of 3 on a volume of 4 KiB blocks becomes 24
  // units of 512 bytes.
  std::uint64_t blocks = ReadLe(b, ext::kBlocksLo) | std::uint64_t{ReadLe(b, ext::kBlocksHi)} << 32;
  // With huge_file and the inode's flag, i_blocks counts the volume's blocks.
  n.blocks512 = n.flags & ext::kFlagHugeFile && ext::Has(v, ext::feature::kHugeFile)
                    ? blocks * (v.blockSize / kSectorSize)
                    : blocks;
  n.generation = ReadLe(b, ext::kGeneration);
  n.fileAcl = ReadLe(b, ext::kFileAclLo) | std::uint64_t{ReadLe(b, ext::kFileAclHi)} << 32;
  n.deleteTime = ReadLe(b, ext::kDeleteTime);
  if (b.size() > ext::kGoodOldInodeSize) {
    n.extraIsize = static_cast<std::uint16_t>(ReadLe(b, ext::kExtraIsize));
    // A length that overruns the inode is reported and then dropped to 0, which makes Fits refuse
    // each extra field: times keep whole seconds, there is no creation time, and the checksum is
    // taken as 16 bits.
    if (ext::kGoodOldInodeSize + std::size_t{n.extraIsize} > b.size()) {
      n.problems.push_back("Дополнительные поля длиннее inode: "_dos + DecimalText(n.extraIsize));
      n.extraIsize = 0;
    }
  }
  n.accessTime = TimeOf(b, n, ext::kAccessTime, ext::kAccessTimeExtra);
  n.changeTime = TimeOf(b, n, ext::kChangeTime, ext::kChangeTimeExtra);
  n.modifyTime = TimeOf(b, n, ext::kModifyTime, ext::kModifyTimeExtra);
  // The creation time lies wholly in the extra space, so it may be absent altogether, where the
  // other times only lose their precision.
  n.hasCreateTime = Fits(n, b.size(), ext::kCreateTime);
  if (n.hasCreateTime) n.createTime = TimeOf(b, n, ext::kCreateTime, ext::kCreateTimeExtra);
  for (std::size_t i = 0; i < ext::kBlock.width; ++i)
    n.iBlock.push_back(static_cast<std::uint8_t>(ReadLe(b, ext::kBlock.offset + i, 1)));
  n.blocksKind = KindOf(n);
  // Bytes shorter than the basic inode get no checksum verdict, only the problem added below.
  if (v.MetadataCsum() && b.size() >= ext::kGoodOldInodeSize) CheckChecksum(b, v, n);
  if (b.size() < ext::kGoodOldInodeSize) n.problems.push_back("Inode короче 128 байт"_dos);
  return n;
}

std::string ExtPermissionText(std::uint16_t mode) {
  std::string text = "rwxrwxrwx";
  // The bit moves from the owner's read permission down to the others' execute permission: 0755
  // leaves "rwxr-xr-x".
  for (int i = 0; i < 9; ++i)
    if (!(mode & (0400 >> i))) text[static_cast<std::size_t>(i)] = '-';
  // Must run after the loop, because it looks at whether the execute letter survived there. Mode
  // 04755 gives "rwsr-xr-x", while 04644 gives "rwSr--r--", the capital showing a special bit
  // without execute permission.
  auto special = [&](std::size_t at, std::uint16_t bit, char set) {
    if (mode & bit) text[at] = text[at] == 'x' ? set : static_cast<char>(set - 'a' + 'A');
  };
  special(2, 04000, 's');
  special(5, 02000, 's');
  special(8, 01000, 't');
  return text;
}

// Names come out in the order of the table, not of any priority: 0x81000 reads "index extents".
std::string ExtInodeFlagsText(std::uint32_t flags) {
  // clang-format off
  constexpr ExtFlagName kNames[] = {
      {0x1, "secrm"},          {0x2, "unrm"},           {0x4, "compr"},        {0x8, "sync"},
      {0x10, "immutable"},     {0x20, "append"},        {0x40, "nodump"},      {0x80, "noatime"},
      {0x800, "encrypt"},      {0x1000, "index"},       {0x2000, "imagic"},    {0x4000, "journal_data"},
      {0x8000, "notail"},      {0x10000, "dirsync"},    {0x20000, "topdir"},   {0x40000, "huge_file"},
      {0x80000, "extents"},    {0x100000, "verity"},    {0x200000, "ea_inode"}, {0x2000000, "dax"},
      {0x10000000, "inline_data"}, {0x20000000, "projinherit"}, {0x40000000, "casefold"}};
  // clang-format on
  return ExtFlagsText(flags, kNames, 8);
}

ExtInodePlace LocateExtInode(DiskServices& disk, const ExtVolume& v, std::uint32_t number) {
  ExtInodePlace place;
  // This test and the range check below come before the division by inodesPerGroup and the
  // subtraction from `number`, which would wrap for 0.
  if (!v.Valid()) {
    place.problem = "Геометрия тома неверна: inode не найти"_dos;
    return place;
  }
  if (number == 0 || number > v.inodesCount) {
    place.problem = "Inode "_dos + DecimalText(number) + " вне пределов 1-"_dos + DecimalText(v.inodesCount);
    return place;
  }
  // Inodes are numbered from 1: with 8192 to a group, inode 8192 is the last of group 0 and 8193
  // the first of group 1.
  return LocateExtInodeIn(v, ReadExtGroup(disk, v, (number - 1) / v.inodesPerGroup), number);
}

// Takes the first descriptor of `table` without comparing its group, so the caller must pass the
// table read for this inode's own group, and a number that is not 0.
ExtInodePlace LocateExtInodeIn(const ExtVolume& v, const ExtGroupTable& table, std::uint32_t number) {
  ExtInodePlace place;
  if (table.groups.empty()) {
    place.problem = table.problems.empty() ? "Группа inode не прочитана"_dos : table.problems.front();
    return place;
  }
  // With 256-byte inodes and 4 KiB blocks, inode 20 has index 19 and starts at byte 4864: the
  // table's second block, byte 768 in it, hence that block's second sector at byte 256.
  std::uint64_t byte = std::uint64_t{(number - 1) % v.inodesPerGroup} * v.inodeSize;
  place.block = table.groups.front().inodeTable + byte / v.blockSize;
  SectorNumber first = ExtBlockSector(v, place.block);
  if (first < 0) {
    place.problem = "Таблица inode за пределами тома: блок "_dos + DecimalText(place.block);
    return place;
  }
  std::uint64_t inBlock = byte % v.blockSize;
  place.sector = first + static_cast<SectorNumber>(inBlock / kSectorSize);
  place.byte = static_cast<std::uint32_t>(inBlock % kSectorSize);
  return place;
}

std::string ReadExtInodeBytes(DiskServices& disk, const ExtVolume& v, std::uint32_t number,
                              std::vector<std::uint8_t>& bytes) {
  return ReadInodeBytesAt(disk, v, LocateExtInode(disk, v, number), number, bytes);
}

ExtInode ReadExtInode(DiskServices& disk, const ExtVolume& v, std::uint32_t number) {
  return ReadExtInode(disk, v, LocateExtInode(disk, v, number), number);
}

ExtInode ReadExtInode(DiskServices& disk, const ExtVolume& v, const ExtInodePlace& place, std::uint32_t number) {
  std::vector<std::uint8_t> bytes;
  // A failed read still yields an inode, with only its number and the problem filled in; callers
  // tell it from a decoded one by `problems`.
  if (std::string problem = ReadInodeBytesAt(disk, v, place, number, bytes); !problem.empty()) {
    ExtInode failed;
    failed.number = number;
    failed.problems.push_back(problem);
    return failed;
  }
  return DecodeExtInode(bytes, v, number);
}

ExtInode ExtInodeReader::Read(std::uint32_t number) {
  if (!volume_.Valid() || number == 0 || number > volume_.inodesCount)
    return ReadExtInode(disk_, volume_, number);  // the problem said as LocateExtInode says it
  const std::uint32_t group = (number - 1) / volume_.inodesPerGroup;
  // A group whose descriptor could not be read is remembered too, so its other inodes repeat the
  // problem without another read of the descriptor.
  if (!group_ || *group_ != group) {
    group_ = group;
    table_ = ReadExtGroup(disk_, volume_, group);
    block_.reset();
  }
  ExtInodePlace place = LocateExtInodeIn(volume_, table_, number);
  // A place without a sector goes through ReadExtInode only to have its problem put into the
  // result; the disk is not read.
  if (place.sector < 0) return ReadExtInode(disk_, volume_, place, number);
  if (!block_ || *block_ != place.block) {
    // Forgotten before the buffer is overwritten and set again only after a full read, so a failed
    // read can't leave block_ naming bytes that are not there.
    block_.reset();
    const std::uint32_t sectors = volume_.blockSize / kSectorSize;
    blockBytes_.resize(volume_.blockSize);
    // A block that does not read whole is left to the inode's own sectors.
    if (sectors == 0 ||
        disk_.ReadSectors(ExtBlockSector(volume_, place.block), sectors, blockBytes_.data()) != kStatusOk)
      return ReadExtInode(disk_, volume_, place, number);
    block_ = place.block;
  }
  // Turns the drive position back into an offset in the buffered block: one sector past its start
  // and byte 256 make 768.
  const std::size_t at =
      static_cast<std::size_t>(place.sector - ExtBlockSector(volume_, place.block)) * kSectorSize + place.byte;
  return DecodeExtInode(std::span<const std::uint8_t>(blockBytes_).subspan(at, volume_.inodeSize), volume_, number);
}

std::vector<std::uint32_t> ExtInodesInSector(DiskServices& disk, const ExtVolume& volume, SectorNumber sector) {
  const std::uint64_t block = static_cast<std::uint64_t>(ExtBlockOfSector(volume, sector));
  const ExtGroupTable table = ReadExtGroupTable(disk, volume, 0, volume.groupCount);
  // Rounded up, so a table that ends partway through a block still owns that block.
  const std::uint64_t tableBlocks =
      (std::uint64_t{volume.inodesPerGroup} * volume.inodeSize + volume.blockSize - 1) / volume.blockSize;
  std::vector<std::uint32_t> inodes;
  for (const ExtGroupDescriptor& g : table.groups) {
    if (block < g.inodeTable || block >= g.inodeTable + tableBlocks) continue;
    // The distance in bytes from the start of the group's inode table to this sector.
    const std::uint64_t from = static_cast<std::uint64_t>(sector - ExtBlockSector(volume, g.inodeTable)) * kSectorSize;
    // Rounding up skips an inode that began in an earlier sector. From byte 512, 256-byte inodes
    // give indexes 2 and 3, while 1024-byte inodes give index 1, which begins at 1024 and so is
    // not in this sector. The second limit keeps out the unused tail of the table's last block.
    for (std::uint64_t index = (from + volume.inodeSize - 1) / volume.inodeSize;
         index * volume.inodeSize < from + kSectorSize && index < volume.inodesPerGroup; ++index)
      inodes.push_back(static_cast<std::uint32_t>(std::uint64_t{g.group} * volume.inodesPerGroup + index + 1));
    break;
  }
  return inodes;
}

}  // namespace glim2
