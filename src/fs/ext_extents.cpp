/*
 * Turns an inode's block pointers into a list of runs from logical to physical blocks. The walk
 * starts in the inode's own bytes and goes down either an extent tree or the older block map; both
 * load their blocks through one gate that catches repeats and limits reads, and both hand their
 * runs to one place that checks and joins them. Damage is noted as a problem and the rest is still
 * mapped, until a limit sets the shared stop flag.
 */
#include "fs/ext_extents.h"

#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/ext_checksum.h"
#include "fs/ext_fields.h"

namespace glim2 {
namespace {

// Low 10h with high 1 gives 100000010h; widening before the shift keeps the upper bits.
std::uint64_t Block48(std::uint32_t low, std::uint32_t high) { return low | std::uint64_t{high} << 32; }

struct Walk {
  DiskServices& disk;
  const ExtVolume& volume;
  const ExtInode& inode;
  ExtFileMap map;
  std::set<std::uint64_t> visited;  // nodes and indirect blocks read: a second visit is a loop
  std::uint32_t reads = 0;
  // The inode's checksum seed, which the extent tree blocks below the root are checked with.
  std::uint32_t seed = 0;
  // Set once a limit on extents or reads is hit; every loop then ends, while other problems skip
  // only their own branch.
  bool stopped = false;

  void Problem(std::string text) {
    // Keeps the first 16 messages, so a badly damaged tree cannot flood the list.
    if (map.problems.size() < 16) map.problems.push_back(std::move(text));
  }

  void Add(std::uint64_t logical, std::uint64_t physical, std::uint64_t length, bool unwritten) {
    if (map.extents.size() >= kMaxExtFileExtents) {
      if (!stopped) Problem("Больше "_dos + DecimalText(kMaxExtFileExtents) + " отрезков: остальные не показаны"_dos);
      stopped = true;
      return;
    }
    if (length == 0) {
      Problem("Экстент нулевой длины: логический блок "_dos + DecimalText(logical));
      return;
    }
    // Subtracting instead of adding keeps the test from overflowing: on a volume of 1000 blocks,
    // start 990 allows a length of at most 10.
    if (physical >= volume.blocksCount || length > volume.blocksCount - physical) {
      Problem("Блок "_dos + DecimalText(physical) + " за пределами тома"_dos);
      return;
    }
    if (!map.extents.empty()) {
      ExtFileExtent& last = map.extents.back();
      // Joins only written runs that continue both logically and physically: 0 to 100 and then 1
      // to 101 become one extent of length 2. Block maps add single blocks, so without this each
      // block would count against the extent limit.
      if (!unwritten && !last.unwritten && last.logical + last.length == logical && last.physical + last.length == physical) {
        last.length += length;
        return;
      }
    }
    map.extents.push_back({logical, physical, length, unwritten});
  }

  // Reads a node or an indirect block once; false (with the reason) when it cannot be.
  bool Load(std::uint64_t block, std::vector<std::uint8_t>& bytes) {
    if (stopped) return false;
    // The number is recorded before the read, so any second reference is refused, even from a
    // different branch.
    if (!visited.insert(block).second) {
      Problem("Блок "_dos + DecimalText(block) + " встречен дважды: петля"_dos);
      return false;
    }
    if (++reads > kMaxExtMapNodes) {
      Problem("Больше "_dos + DecimalText(kMaxExtMapNodes) + " блоков дерева: остальные не прочитаны"_dos);
      stopped = true;
      return false;
    }
    std::uint8_t status = ReadExtBlock(disk, volume, block, bytes);
    if (status == kStatusSectorNotFound) Problem("Блок "_dos + DecimalText(block) + " за пределами тома"_dos);
    else if (status != kStatusOk) Problem("Ошибка чтения блока "_dos + DecimalText(block));
    return status == kStatusOk;
  }

  // `expectedDepth`: what the parent's depth says this node's is; -1 at the root.
  void Node(const ExtExtentNode& node, int expectedDepth) {
    // A node that is not sound maps nothing; its own reasons are passed on to the file's list.
    if (!node.Sound()) {
      for (const auto& p : node.problems) Problem(p);
      return;
    }
    // Each level must be exactly one shallower than its parent, so the recursion ends at depth 0:
    // a root of depth 2 leads to nodes of depth 1, then to leaves.
    if (expectedDepth >= 0 && node.depth != expectedDepth) {
      Problem("Глубина узла "_dos + DecimalText(node.depth) + " вместо "_dos + DecimalText(static_cast<std::uint64_t>(expectedDepth)));
      return;
    }
    for (const auto& e : node.items) {
      if (stopped) return;
      if (node.depth == 0) {
        Add(e.logical, e.physical, e.length, e.unwritten);
        continue;
      }
      std::vector<std::uint8_t> bytes;
      // An unreadable child leaves a gap in the map, and its siblings are still followed.
      if (!Load(e.physical, bytes)) continue;
      Node(DecodeExtExtentNode(bytes, true, volume.MetadataCsum() ? &seed : nullptr), node.depth - 1);
    }
  }

  // The blocks that an indirect block of `level` (1 single .. 3 triple) maps from `logical` on.
  void Indirect(std::uint64_t block, int level, std::uint64_t logical) {
    std::vector<std::uint8_t> bytes;
    if (!Load(block, bytes)) return;
    std::uint64_t span = 1;
    // The blocks one slot covers: with 4096-byte blocks, 1 at level 1, 1024 at level 2 and 1048576
    // at level 3.
    for (int i = 1; i < level; ++i) span *= volume.blockSize / 4;
    std::uint64_t at = logical;
    for (std::uint32_t slot : DecodeExtIndirectBlock(bytes)) {
      if (stopped) return;
      if (slot != 0) {
        if (level == 1) Add(at, slot, 1, false);
        else Indirect(slot, level - 1, at);
      }
      // A zero slot is a hole: it adds no extent, but the logical position still moves past
      // everything it would cover.
      at += span;
    }
  }

  void BlockMap() {
    std::uint64_t perBlock = volume.blockSize / 4;
    std::uint64_t logical = 0;
    for (int i = 0; i < ext::kBlockMapSlots; ++i) {
      std::uint32_t slot = ReadLe(inode.iBlock, static_cast<std::size_t>(4 * i), 4);
      if (i < ext::kDirectBlocks) {
        if (slot != 0) Add(logical, slot, 1, false);
        ++logical;
        continue;
      }
      // After the 12 direct slots come levels 1, 2 and 3. With 4096-byte blocks they start at
      // logical blocks 12, 1036 and 1049612, whether or not the slots before them are used.
      int level = i - ext::kDirectBlocks + 1;
      if (slot != 0) Indirect(slot, level, logical);
      std::uint64_t span = 1;
      for (int k = 0; k < level; ++k) span *= perBlock;
      logical += span;
    }
  }
};

}  // namespace

ExtExtentNode DecodeExtExtentNode(std::span<const std::uint8_t> b, bool inBlock, const std::uint32_t* checksumSeed) {
  ExtExtentNode n;
  n.magic = static_cast<std::uint16_t>(ReadLe(b, ext::kEhMagic));
  n.entries = static_cast<std::uint16_t>(ReadLe(b, ext::kEhEntries));
  n.max = static_cast<std::uint16_t>(ReadLe(b, ext::kEhMax));
  n.depth = static_cast<std::uint16_t>(ReadLe(b, ext::kEhDepth));
  n.generation = ReadLe(b, ext::kEhGeneration);
  // Without the signature the other header fields mean nothing, so no items are decoded; the later
  // problems still let the items be listed.
  if (n.magic != ext::kExtentMagic) {
    n.problems.push_back("Нет сигнатуры узла экстентов F30Ah"_dos);
    return n;
  }
  if (n.depth > ext::kMaxExtentDepth)
    n.problems.push_back("Глубина дерева экстентов "_dos + DecimalText(n.depth) + " больше 5"_dos);
  // The 60 bytes in the inode hold (60 - 12) / 12 = 4 entries; a 4096-byte block holds 340, with 4
  // bytes left for the checksum.
  std::size_t room = b.size() > ext::kExtentHeaderSize ? (b.size() - ext::kExtentHeaderSize) / ext::kExtentEntrySize : 0;
  if (n.entries > n.max) n.problems.push_back("Элементов узла больше, чем мест в нём"_dos);
  if (n.max > room) n.problems.push_back("Мест узла больше, чем вмещает блок"_dos);
  // Limited by the real room and not by `max`, so a false count cannot lead past the end of `b`.
  std::size_t shown = std::min<std::size_t>(n.entries, room);
  for (std::size_t i = 0; i < shown; ++i) {
    auto e = b.subspan(ext::kExtentHeaderSize + i * ext::kExtentEntrySize, ext::kExtentEntrySize);
    ExtExtentEntry entry;
    if (n.depth == 0) {
      entry.logical = ReadLe(e, ext::kEeBlock);
      std::uint16_t length = static_cast<std::uint16_t>(ReadLe(e, ext::kEeLen));
      // A stored length of 32768 is still a written extent; 32769 means one unwritten block.
      entry.unwritten = length > ext::kMaxInitExtentLength;
      entry.length = entry.unwritten ? static_cast<std::uint16_t>(length - ext::kMaxInitExtentLength) : length;
      entry.physical = Block48(ReadLe(e, ext::kEeStartLo), ReadLe(e, ext::kEeStartHi));
    } else {
      entry.logical = ReadLe(e, ext::kEiBlock);
      entry.physical = Block48(ReadLe(e, ext::kEiLeafLo), ReadLe(e, ext::kEiLeafHi));
    }
    n.items.push_back(entry);
  }
  // The checksum follows the last slot `max` allows, not the last used one, and covers the unused
  // slots too: with 340 slots it lies at byte 4092.
  std::size_t tail = ext::kExtentHeaderSize + std::size_t{n.max} * ext::kExtentEntrySize;
  if (inBlock && checksumSeed && tail + 4 <= b.size()) {
    n.checksum = ReadLe(b, tail, 4);
    n.computedChecksum = ExtChecksum(*checksumSeed, b.first(tail));
    n.checksumCheck = ExtCheckOf(n.checksum, n.computedChecksum);
  }
  return n;
}

std::vector<std::uint32_t> DecodeExtIndirectBlock(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint32_t> slots;
  // Zero slots are kept, since a slot's position gives its logical block; a tail shorter than 4
  // bytes is ignored.
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) slots.push_back(ReadLe(bytes, at, 4));
  return slots;
}

ExtFileMap ReadExtFileMap(DiskServices& disk, const ExtVolume& volume, const ExtInode& inode) {
  // The values follow the order of the members of Walk, so a new member must be matched here.
  Walk walk{disk, volume, inode, {}, {}, 0, ExtInodeChecksumSeed(volume, inode.number, inode.generation), false};
  if (!volume.Valid()) {
    walk.Problem("Геометрия тома неверна: блоки файла не найти"_dos);
    return walk.map;
  }
  // An inode of any other kind has no block pointers to follow and gives an empty map without a
  // problem.
  if (inode.blocksKind == ExtBlocksKind::kExtents) walk.Node(DecodeExtExtentNode(inode.iBlock), -1);
  else if (inode.blocksKind == ExtBlocksKind::kBlockMap) walk.BlockMap();
  return std::move(walk.map);
}

}  // namespace glim2
