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
  bool wide = ext::Has(v, ext::feature::k64Bit) && d.size() >= ext::kMinDescSize64;
  auto wideValue = [&](Field lo, Field hi) {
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

ExtGroupTable ReadExtGroupTable(DiskServices& disk, const ExtVolume& v, std::uint32_t firstGroup,
                                std::uint32_t count) {
  ExtGroupTable t;
  if (!v.Valid()) {
    t.problems.push_back("Геометрия тома неверна: дескрипторы групп не найти"_dos);
    return t;
  }
  std::uint32_t end = firstGroup >= v.groupCount ? firstGroup : firstGroup + std::min(count, v.groupCount - firstGroup);
  end = std::min(end, firstGroup + std::min(count, kMaxExtGroups));
  if (ext::Has(v, ext::feature::kMetaBg)) {
    std::uint64_t metaGroups = std::uint64_t{v.firstMetaBg} * (v.blockSize / v.descSize);
    if (end > metaGroups) {
      end = static_cast<std::uint32_t>(std::max<std::uint64_t>(firstGroup, metaGroups));
      t.problems.push_back("meta_bg: дескрипторы групп с "_dos + DecimalText(metaGroups) + " не показаны"_dos);
    }
  }
  std::uint32_t perBlock = v.blockSize / v.descSize;
  std::vector<std::uint8_t> block;
  std::uint64_t loaded = UINT64_MAX;
  for (std::uint32_t group = firstGroup; group < end; ++group) {
    std::uint64_t wanted = v.firstDataBlock + 1u + group / perBlock;
    if (wanted != loaded) {
      if (ReadExtBlock(disk, v, wanted, block) != kStatusOk) {
        t.problems.push_back("Ошибка чтения дескрипторов групп, блок "_dos + DecimalText(wanted));
        return t;
      }
      loaded = wanted;
    }
    auto bytes = std::span<const std::uint8_t>(block).subspan(group % perBlock * v.descSize, v.descSize);
    t.groups.push_back(DecodeExtGroupDescriptor(bytes, v, group));
  }
  return t;
}

ExtGroupTable ReadExtGroup(DiskServices& disk, const ExtVolume& v, std::uint32_t group) {
  if (v.Valid() && group >= v.groupCount) {
    ExtGroupTable t;
    t.problems.push_back("Группы "_dos + DecimalText(group) + " нет: групп "_dos + DecimalText(v.groupCount));
    return t;
  }
  return ReadExtGroupTable(disk, v, group, 1);
}

}  // namespace glim2
