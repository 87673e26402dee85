/*
 * Finds, reads and decodes the group descriptors of an ext volume, and works out which groups hold
 * copies of the superblock and of the descriptors. The placement helpers turn a group number into
 * the block of its descriptor, either in the one table after the first superblock or, with the
 * meta_bg feature, inside the group's own meta group. The table reader walks a range of groups
 * through them, loading a block when the wanted number changes and handing each slice to the
 * decoder. Geometry is checked with Valid() before the public functions that divide by it go on.
 */
#include "fs/ext_group_descriptor.h"

#include <algorithm>
#include <array>

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/ext_checksum.h"
#include "fs/ext_fields.h"

namespace glim2 {

ExtGroupDescriptor DecodeExtGroupDescriptor(std::span<const std::uint8_t> d, const ExtVolume& v,
                                            std::uint32_t group) {
  ExtGroupDescriptor g;
  g.group = group;
  // The high halves are read only if the volume has the 64bit feature and the bytes reach that
  // far; a 32-byte descriptor has none.
  bool wide = ext::Has(v, ext::feature::k64Bit) && d.size() >= ext::kMinDescSize64;
  auto wideValue = [&](Field lo, Field hi) {
    // The high half goes just above the low one, whatever its width: a 2-byte low 0x0010 with high
    // 0x0001 gives 0x10010.
    return std::uint64_t{ReadLe(d, lo)} | (wide ? std::uint64_t{ReadLe(d, hi)} << (8 * lo.width) : 0);
  };
  g.blockBitmap = wideValue(ext::kBlockBitmapLo, ext::kBlockBitmapHi);
  g.inodeBitmap = wideValue(ext::kInodeBitmapLo, ext::kInodeBitmapHi);
  g.inodeTable = wideValue(ext::kInodeTableLo, ext::kInodeTableHi);
  g.freeBlocks = static_cast<std::uint32_t>(wideValue(ext::kFreeBlocksLo, ext::kFreeBlocksHi));
  g.freeInodes = static_cast<std::uint32_t>(wideValue(ext::kFreeInodesLo, ext::kFreeInodesHi));
  g.usedDirs = static_cast<std::uint32_t>(wideValue(ext::kUsedDirsLo, ext::kUsedDirsHi));
  g.itableUnused = static_cast<std::uint32_t>(wideValue(ext::kItableUnusedLo, ext::kItableUnusedHi));
  g.flags = static_cast<std::uint16_t>(ReadLe(d, ext::kGroupFlags));
  g.checksum = static_cast<std::uint16_t>(ReadLe(d, ext::kGroupChecksum));
  // Without either checksum feature, or with fewer than 32 bytes, nothing is computed and the
  // check keeps its initial value.
  if ((v.MetadataCsum() || ext::Has(v, ext::feature::kGdtCsum)) && d.size() >= ext::kMinDescSize) {
    g.computedChecksum = ExtGroupDescriptorChecksum(d, v, group);
    g.checksumCheck = ExtCheckOf(g.checksum, g.computedChecksum);
  }
  return g;
}

std::string ExtGroupFlagsText(std::uint16_t flags) {
  constexpr ExtFlagName kNames[] = {
      {ext::kInodeUninit, "INODE_UNINIT"}, {ext::kBlockUninit, "BLOCK_UNINIT"}, {ext::kItableZeroed, "ITABLE_ZEROED"}};
  return ExtFlagsText(flags, kNames, 4);
}

namespace {

// A volume of unsound geometry (no descriptor size) reads one a block, where it reads any.
std::uint32_t DescriptorsPerBlock(const ExtVolume& v) { return v.descSize != 0 ? v.blockSize / v.descSize : 1; }

// Whether `group`'s descriptor lies in a meta group's own block.
bool InMetaGroup(const ExtVolume& v, std::uint32_t group) {
  // With 64 descriptors a block and firstMetaBg 2, groups 0 to 127 stay in the ordinary table and
  // group 128 is the first in a meta group.
  return ext::Has(v, ext::feature::kMetaBg) && group / DescriptorsPerBlock(v) >= v.firstMetaBg;
}

// The group number is taken in 64 bits so that the product does not wrap on large volumes.
std::uint64_t GroupFirstBlock(const ExtVolume& v, std::uint64_t group) {
  return v.firstDataBlock + group * v.blocksPerGroup;
}

// The first block after the group's superblock copy, where its descriptors begin. With 1 KiB
// blocks and a first data block of 0 (bigalloc), block 0 holds the boot sectors and the
// superblock lies in block 1, as the kernel counts it.
std::uint64_t AfterSuperblock(const ExtVolume& v, std::uint64_t group) {
  const bool bootBlock = group == 0 && v.blockSize == ext::kSuperblockOffset && v.firstDataBlock == 0;
  return GroupFirstBlock(v, group) + (ExtGroupHasSuperblock(v, static_cast<std::uint32_t>(group)) ? 1 : 0) +
         (bootBlock ? 1 : 0);
}

// The block that holds `group`'s descriptor.
std::uint64_t DescriptorBlock(const ExtVolume& v, std::uint32_t group) {
  const std::uint32_t perBlock = DescriptorsPerBlock(v);
  if (!InMetaGroup(v, group)) return AfterSuperblock(v, 0) + group / perBlock;
  // Rounds down to the meta group's first group, where the primary copy lies: with 64 descriptors
  // a block, group 130 is looked up at the start of group 128.
  return AfterSuperblock(v, std::uint64_t{group} / perBlock * perBlock);
}

}  // namespace

// With sparse_super, copies lie in groups 0 and 1 and in powers of 3, 5 and 7: group 49 is found
// as 7 * 7, while group 15 has none. The power is kept in 64 bits because 3 to the 21st already
// passes 32.
bool ExtGroupHasSuperblock(const ExtVolume& v, std::uint32_t group) {
  if (!ext::Has(v, ext::feature::kSparseSuper) || group <= 1) return true;
  for (std::uint64_t base : {3u, 5u, 7u}) {
    std::uint64_t power = base;
    while (power < group) power *= base;
    if (power == group) return true;
  }
  return false;
}

std::uint64_t ExtTableDescriptorBlocks(const ExtVolume& v, std::uint32_t group) {
  if (!v.Valid()) return 0;
  // Rounds up, so 100 groups at 64 descriptors a block take 2 blocks.
  const std::uint64_t all = (std::uint64_t{v.groupCount} + DescriptorsPerBlock(v) - 1) / DescriptorsPerBlock(v);
  if (!ext::Has(v, ext::feature::kMetaBg)) return all;
  // Outside the meta groups the table stops at firstMetaBg blocks, as later descriptors live in
  // their own meta groups.
  return InMetaGroup(v, group) ? 0 : std::min<std::uint64_t>(all, v.firstMetaBg);
}

std::vector<ExtMetaDescriptorCopy> ExtMetaDescriptorCopies(const ExtVolume& v) {
  std::vector<ExtMetaDescriptorCopy> copies;
  if (!v.Valid() || !ext::Has(v, ext::feature::kMetaBg)) return copies;
  const std::uint32_t perBlock = DescriptorsPerBlock(v);
  // As far as the table is read at once: a hostile group count asks for billions.
  const std::uint64_t groups = std::min(v.groupCount, kMaxExtGroups);
  // Steps by whole meta groups: with 64 descriptors a block, the one starting at group 128 has its
  // primary in 128 and its backups in 129 and 191.
  for (std::uint64_t first = std::uint64_t{v.firstMetaBg} * perBlock; first < groups; first += perBlock) {
    std::uint64_t seen = UINT64_MAX;
    for (std::uint64_t group : {first, first + 1, first + perBlock - 1}) {
      // A meta group of one group, or a last one cut short, keeps fewer copies.
      if (group >= groups || group == seen) continue;
      seen = group;
      copies.push_back({static_cast<std::uint32_t>(group), AfterSuperblock(v, group), group != first});
    }
  }
  return copies;
}

ExtGroupTable ReadExtGroupTable(DiskServices& disk, const ExtVolume& v, std::uint32_t firstGroup,
                                std::uint32_t count) {
  ExtGroupTable t;
  if (!v.Valid()) {
    t.problems.push_back("Геометрия тома неверна: дескрипторы групп не найти"_dos);
    return t;
  }
  // Clamping the count before adding keeps the end within the volume: 50 groups from group 90 of
  // 100 end at 100. A start past the last group gives an empty range.
  std::uint32_t end = firstGroup >= v.groupCount ? firstGroup : firstGroup + std::min(count, v.groupCount - firstGroup);
  end = std::min(end, firstGroup + std::min(count, kMaxExtGroups));
  const std::uint32_t perBlock = DescriptorsPerBlock(v);
  std::vector<std::uint8_t> block;
  std::uint64_t loaded = UINT64_MAX;
  for (std::uint32_t group = firstGroup; group < end; ++group) {
    const std::uint64_t wanted = DescriptorBlock(v, group);
    if (wanted != loaded) {
      // A failed read ends the walk, but the groups decoded before it stay in the table beside the
      // problem.
      if (ReadExtBlock(disk, v, wanted, block) != kStatusOk) {
        t.problems.push_back("Ошибка чтения дескрипторов групп, блок "_dos + DecimalText(wanted));
        return t;
      }
      loaded = wanted;
    }
    // The slot within the block is the same for both layouts, since a meta group starts at a
    // multiple of perBlock: at 64 a block and 64 bytes each, group 130 is slot 2, byte 128.
    auto bytes = std::span<const std::uint8_t>(block).subspan(group % perBlock * v.descSize, v.descSize);
    t.groups.push_back(DecodeExtGroupDescriptor(bytes, v, group));
  }
  return t;
}

ExtGroupTable ReadExtGroup(DiskServices& disk, const ExtVolume& v, std::uint32_t group) {
  // The table reader would return an empty table without a word for a group past the end, so that
  // is told here; unsound geometry falls through and is reported there.
  if (v.Valid() && group >= v.groupCount) {
    ExtGroupTable t;
    t.problems.push_back("Группы "_dos + DecimalText(group) + " нет: групп "_dos + DecimalText(v.groupCount));
    return t;
  }
  return ReadExtGroupTable(disk, v, group, 1);
}

}  // namespace glim2
