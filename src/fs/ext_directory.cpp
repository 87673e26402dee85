#include "fs/ext_directory.h"

#include <algorithm>

#include "base/cp866.h"
#include "base/number_format.h"
#include "fs/ext_checksum.h"
#include "fs/ext_fields.h"

namespace glim2 {
namespace {

// Records of a 64 KiB block store their length in 16 bits: 0 and FFFFh mean
// the whole block, and the two low bits carry bits 16-17.
std::uint32_t RecordLength(std::uint32_t stored, std::size_t blockSize) {
  if (blockSize < 65536) return stored;
  if (stored == 0 || stored == 0xFFFF) return static_cast<std::uint32_t>(blockSize);
  return (stored & 0xFFFC) | (stored & 3) << 16;
}

std::uint32_t Round4(std::uint32_t n) { return (n + 3) & ~3u; }

struct Reader {
  std::span<const std::uint8_t> b;
  bool nameLength16;  // without the filetype feature name_len is 16 bits

  ExtDirEntry At(std::uint32_t offset) const {
    auto d = b.subspan(offset);
    ExtDirEntry e;
    e.offset = offset;
    e.inode = ReadLe(d, ext::kDeInode);
    e.recordLength = RecordLength(ReadLe(d, ext::kDeRecLen), b.size());
    e.nameLength = static_cast<std::uint16_t>(ReadLe(d, nameLength16 ? ext::kDeNameLen16 : ext::kDeNameLen));
    e.fileType = nameLength16 ? 0 : static_cast<std::uint8_t>(ReadLe(d, ext::kDeFileType));
    return e;
  }

  void Name(ExtDirEntry& e) const {
    auto bytes = b.subspan(e.offset + ext::kDirEntryHeader, e.nameLength);
    e.name.assign(bytes.begin(), bytes.end());
  }

  // Whether the records from `offset` on chain exactly to `end`: a place in
  // a record's slack where deleted entries still stand whole.
  bool Chains(std::uint32_t offset, std::uint32_t end) const {
    while (offset < end) {
      if (end - offset < ext::kDirEntryHeader) return false;
      ExtDirEntry e = At(offset);
      if (e.recordLength < ext::kDirEntryHeader || e.recordLength % 4 != 0 ||
          e.nameLength > e.recordLength - ext::kDirEntryHeader)
        return false;
      offset += e.recordLength;
    }
    return offset == end;
  }
};

bool IsTail(std::span<const std::uint8_t> t) {
  return ReadLe(t, ext::kDeInode) == 0 && ReadLe(t, ext::kDeRecLen) == ext::kDirTailSize &&
         ReadLe(t, ext::kDeNameLen) == 0 && ReadLe(t, ext::kDeFileType) == ext::kDirTailType;
}

// The htree index of a block that holds one, else false. The root keeps it
// after "." and "..", whose ".." spans the rest of the block; an inner node
// behind an empty record of the whole block.
bool ReadIndex(std::span<const std::uint8_t> b, ExtDirBlock& d) {
  std::size_t size = b.size();
  std::size_t base = 0;
  if (size <= ext::kDxRootEntries) return false;
  if (ReadLe(b, ext::kDeInode) == 0 && RecordLength(ReadLe(b, ext::kDeRecLen), size) == size &&
      ReadLe(b, ext::kDeNameLen) == 0) {
    base = ext::kDxNodeEntries;
    d.kind = ExtDirBlockKind::kHtreeNode;
  } else if (ReadLe(b, 0x06, 2) == (1 | 2u << 8) && ReadLe(b, 0x08, 1) == '.' &&
             ReadLe(b, 0x04, 2) == 12 && RecordLength(ReadLe(b, 0x10, 2), size) == size - 12 &&
             ReadLe(b, ext::kDxInfoLength) == 8 && ReadLe(b, 0x18, 4) == 0) {
    base = ext::kDxRootEntries;
    d.kind = ExtDirBlockKind::kHtreeRoot;
    d.hashVersion = static_cast<std::uint8_t>(ReadLe(b, ext::kDxHashVersion));
    d.indirectLevels = static_cast<std::uint8_t>(ReadLe(b, ext::kDxIndirectLevels));
  } else {
    return false;
  }
  auto at = b.subspan(base);
  d.limit = static_cast<std::uint16_t>(ReadLe(at, ext::kDxLimit));
  d.count = static_cast<std::uint16_t>(ReadLe(at, ext::kDxCount));
  // The limit is what the block holds, less the 8-byte checksum tail where there is one.
  std::size_t room = (size - base) / 8;
  if (d.limit != room && d.limit + 1u != room) {
    d.kind = ExtDirBlockKind::kEntries;
    return false;
  }
  if (d.count > d.limit) d.problems.push_back("Элементов индекса больше предела"_dos);
  std::size_t shown = std::min(d.count, d.limit);
  for (std::size_t i = 0; i < shown; ++i)
    d.index.push_back({i == 0 ? 0 : ReadLe(at, i * 8, 4), ReadLe(at, i * 8 + 4, 4)});
  return true;
}

}  // namespace

ExtDirBlock DecodeExtDirectoryBlock(std::span<const std::uint8_t> b, const ExtVolume& volume,
                                    const std::uint32_t* checksumSeed) {
  ExtDirBlock d;
  Reader r{b, !ext::Has(volume, ext::feature::kFileType)};
  auto end = static_cast<std::uint32_t>(b.size());
  if (b.size() >= ext::kDirTailSize && IsTail(b.last(ext::kDirTailSize))) {
    d.hasTail = true;
    end -= ext::kDirTailSize;
    d.tailChecksum = ReadLe(b, end + ext::kDirTailChecksum.offset, 4);
    if (checksumSeed) {
      d.computedChecksum = ExtChecksum(*checksumSeed, b.first(end));
      d.checksumCheck = ExtCheckOf(d.tailChecksum, d.computedChecksum);
    }
  }
  bool index = !d.hasTail && ReadIndex(b, d);
  if (d.kind == ExtDirBlockKind::kHtreeNode) return d;
  // The root's "." and ".." are real entries; the index takes the rest of the block.
  if (index) end = static_cast<std::uint32_t>(std::min<std::size_t>(b.size(), ext::kDxRootEntries - 8));
  std::vector<ExtDirEntry> deleted;
  // Records before nextLive lie in the slack of a live one: deleted.
  std::uint32_t nextLive = 0;
  for (std::uint32_t at = 0; at < end;) {
    if (end - at < ext::kDirEntryHeader) {
      d.problems.push_back("Элемент по смещению "_dos + DecimalText(at) + " выходит за конец блока"_dos);
      break;
    }
    ExtDirEntry e = r.At(at);
    std::string where = " (смещение "_dos + DecimalText(at) + ")";
    if (e.recordLength < ext::kDirEntryHeader || e.recordLength % 4 != 0) {
      d.problems.push_back("Длина записи "_dos + DecimalText(e.recordLength) + " неверна"_dos + where);
      break;
    }
    bool rootDotDot = index && at + e.recordLength == b.size();
    if (e.recordLength > end - at && !rootDotDot) {
      d.problems.push_back("Запись выходит за конец блока"_dos + where);
      break;
    }
    if (e.nameLength > e.recordLength - ext::kDirEntryHeader) {
      d.problems.push_back("Длина имени больше записи"_dos + where);
      break;
    }
    bool inSlack = at < nextLive;
    if (!inSlack) nextLive = at + e.recordLength;
    r.Name(e);
    // A block's first record loses only its inode number when deleted.
    e.deleted = inSlack || e.inode == 0;
    if (!e.deleted) d.entries.push_back(e);
    else if (e.nameLength != 0) deleted.push_back(e);
    std::uint32_t used = ext::kDirEntryHeader + Round4(e.nameLength);
    if (e.recordLength > used && !rootDotDot) {
      std::uint32_t slackEnd = std::min(at + e.recordLength, end);
      std::uint32_t next = at + used;
      while (next < slackEnd && !r.Chains(next, slackEnd)) next += 4;
      at = next;
      continue;
    }
    at += e.recordLength;
  }
  d.entries.insert(d.entries.end(), deleted.begin(), deleted.end());
  return d;
}

}  // namespace glim2
