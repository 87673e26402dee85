/*
 * Recovers what an inline inode keeps beyond i_block and builds a folder listing from both places.
 * The readers fetch the bytes through the disk services and hand them to decoders that work on
 * memory alone. For a folder, i_block gives the parent number and a first run of entries, and the
 * attribute value gives a second run. Live entries go straight to the result, while deleted ones
 * wait in a separate list until both runs are done.
 */
#include "fs/ext_inline_data.h"

#include <algorithm>
#include <string_view>

#include "base/le_fields.h"
#include "fs/ext_fields.h"

namespace glim2 {
namespace {

// The attributes in the inode: a magic number, then entries of 16 bytes and
// a name each, a zero word after the last; values counted from the first entry.
constexpr std::uint32_t kXattrMagic = 0xEA020000;
constexpr std::size_t kXattrEntryHeader = 16;
constexpr std::uint8_t kSystemIndex = 7;
constexpr std::string_view kDataName = "data";
constexpr std::size_t kParentBytes = 4;
constexpr std::uint8_t kDirectoryType = 2;

// Splits one decoded part by its deleted mark, tagging each entry with the part it came from. It
// appends only, so calling it for i_block before the attribute fixes the order of the listing.
void Take(const ExtDirBlock& block, ExtInlinePart part, std::vector<ExtInlineEntry>& live,
          std::vector<ExtInlineEntry>& deleted, std::vector<std::string>& problems) {
  for (const ExtDirEntry& e : block.entries) (e.deleted ? deleted : live).push_back({e, part});
  problems.insert(problems.end(), block.problems.begin(), block.problems.end());
}

}  // namespace

std::vector<std::uint8_t> DecodeExtInlineTail(std::span<const std::uint8_t> bytes, std::uint16_t extraIsize) {
  // With 32 extra bytes the magic number is expected at 128 + 32 = 160 and the entries start at
  // 164.
  const std::size_t header = std::size_t{ext::kGoodOldInodeSize} + extraIsize;
  if (header + 4 > bytes.size() || ReadLe(bytes, header, 4) != kXattrMagic) return {};
  const std::span<const std::uint8_t> area = bytes.subspan(header + 4);
  for (std::size_t at = 0; at + kXattrEntryHeader <= area.size() && ReadLe(area, at, 4) != 0;) {
    const std::size_t nameLength = area[at];
    const std::uint8_t index = area[at + 1];
    const std::size_t valueOffset = ReadLe(area, at + 2, 2), valueSize = ReadLe(area, at + 8, 4);
    // The name must lie within the area before a view of it is made; an entry that runs past the
    // end stops the whole search.
    if (at + kXattrEntryHeader + nameLength > area.size()) return {};
    const std::string_view name(reinterpret_cast<const char*>(area.data() + at + kXattrEntryHeader), nameLength);
    if (index == kSystemIndex && name == kDataName)
      return valueOffset + valueSize <= area.size()
                 ? std::vector<std::uint8_t>(area.begin() + static_cast<std::ptrdiff_t>(valueOffset),
                                             area.begin() + static_cast<std::ptrdiff_t>(valueOffset + valueSize))
                 : std::vector<std::uint8_t>{};
    // Entries are aligned to 4 bytes: a 4-byte name takes 20 bytes in all, a 5-byte name takes 24.
    at += (kXattrEntryHeader + nameLength + 3) & ~std::size_t{3};
  }
  return {};
}

std::vector<std::uint8_t> ReadExtInlineTail(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode) {
  std::vector<std::uint8_t> bytes;
  // The kind is tested first, so an inode without inline data costs no disk read; a non-empty text
  // from the read means failure.
  if (inode.blocksKind != ExtBlocksKind::kInlineData || !ReadExtInodeBytes(disk, volume, inode.number, bytes).empty())
    return {};
  return DecodeExtInlineTail(bytes, inode.extraIsize);
}

ExtInlineFolder DecodeExtInlineFolder(std::uint32_t number, std::span<const std::uint8_t> iBlock,
                                      std::span<const std::uint8_t> tail, const ExtVolume& volume) {
  ExtInlineFolder folder;
  // Without the 4 bytes of the parent number nothing can be listed, not even ".", and no problem
  // is reported.
  if (iBlock.size() < kParentBytes) return folder;
  const auto parent = static_cast<std::uint32_t>(ReadLe(iBlock, 0, 4));
  folder.entries.push_back(
      {{.inode = number, .nameLength = 1, .fileType = kDirectoryType, .name = "."}, ExtInlinePart::kParent});
  folder.entries.push_back(
      {{.inode = parent, .recordLength = kParentBytes, .nameLength = 2, .fileType = kDirectoryType, .name = ".."},
       ExtInlinePart::kParent});
  std::vector<ExtInlineEntry> deleted;
  // The decoder sees only what follows the parent number, so an entry it places at 0 is moved to 4
  // below.
  ExtDirBlock block = DecodeExtDirectoryBlock(iBlock.subspan(kParentBytes), volume);
  // Offsets count from i_block's first byte, as a sector of the inode shows them.
  for (ExtDirEntry& e : block.entries) e.offset += kParentBytes;
  Take(block, ExtInlinePart::kBlock, folder.entries, deleted, folder.problems);
  if (!tail.empty())
    Take(DecodeExtDirectoryBlock(tail, volume), ExtInlinePart::kAttribute, folder.entries, deleted, folder.problems);
  // Added last, so that deleted entries of i_block also come after the live ones of the attribute.
  folder.entries.insert(folder.entries.end(), deleted.begin(), deleted.end());
  return folder;
}

ExtInlineFolder ReadExtInlineFolder(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode) {
  return DecodeExtInlineFolder(inode.number, inode.iBlock, ReadExtInlineTail(disk, volume, inode), volume);
}

}  // namespace glim2
