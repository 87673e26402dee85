/*
 * Decodes an index node into its live entries, followed by the deleted ones that can still be read
 * in its slack. DecodeIndexRecord and DecodeIndexRoot read the fields before the node header and
 * pass its position to DecodeIndexNode. That runs DecodeLiveEntries first, then gives the slack
 * bounds and the live entries to RecoverDeletedEntries. Damage is noted in the node's problems and
 * ends the live walk, but entries read before it are kept. An entry's offset counts from the start
 * of the bytes given, not from the node header.
 */
#include "fs/ntfs_index.h"

#include <algorithm>

#include "base/cp866.h"
#include "fs/ntfs_fields.h"

namespace glim2 {

bool NtfsIndexEntry::Last() const { return (flags & ntfs::entry::kLast) != 0; }

namespace {

// The entry of `length` bytes at `e` (all of it given).
NtfsIndexEntry EntryAt(std::span<const std::uint8_t> e, std::uint32_t offset) {
  NtfsIndexEntry entry;
  entry.offset = offset;
  entry.file = ReferenceOf(ReadLe64(e, ntfs::entry::kFileReference));
  entry.length = static_cast<std::uint16_t>(e.size());
  entry.keyLength = static_cast<std::uint16_t>(ReadLe(e, ntfs::entry::kKeyLength));
  entry.flags = static_cast<std::uint16_t>(ReadLe(e, ntfs::entry::kFlags));
  if (entry.keyLength != 0 && ntfs::entry::kKey + entry.keyLength <= e.size())
    entry.key = DecodeFileName(e.subspan(ntfs::entry::kKey, entry.keyLength));
  // The sub-node's VCN takes the last 8 bytes of the entry, after the key and its padding, so it
  // is found from the end.
  if ((entry.flags & ntfs::entry::kSubNode) && e.size() >= ntfs::entry::kKey + 8)
    entry.subNode = static_cast<std::int64_t>(ReadLe64(e.subspan(e.size() - 8), {0, 8}));
  return entry;
}

// A deleted file's entry at `at`, when the bytes there still read as one
// with a file name key that fits before `end`.
std::optional<NtfsIndexEntry> StaleEntryAt(std::span<const std::uint8_t> bytes, std::uint32_t at, std::uint32_t end) {
  std::span<const std::uint8_t> e = bytes.subspan(at, end - at);
  const std::uint32_t length = ReadLe(e, ntfs::entry::kLength);
  const std::uint32_t keyLength = ReadLe(e, ntfs::entry::kKeyLength);
  // The key must hold at least one UTF-16 unit: 0x42 + 2 = 68 bytes. With the 16-byte header that
  // is 84, so the shortest length accepted is 88, which also keeps a zero length from stalling the
  // scan.
  if (length % 8 != 0 || length > e.size() || keyLength < ntfs::fn::kName + 2 || ntfs::entry::kKey + keyLength > length)
    return std::nullopt;
  NtfsIndexEntry entry = EntryAt(e.first(length), at);
  if (!entry.key || entry.key->nameSpace > 3 || entry.key->name.empty()) return std::nullopt;
  entry.deleted = true;
  return entry;
}

// The key alone of a deleted file's entry at `at`: a file name in the folder
// `parent` that fits before `end`.
std::optional<NtfsIndexEntry> StaleKeyAt(std::span<const std::uint8_t> bytes, std::uint32_t at, std::uint32_t end,
                                         std::uint64_t parent) {
  // Here `at` is where the key itself begins, not an entry header. Almost any bytes could pass for
  // a name, so the parent must match the folder.
  std::optional<NtfsFileName> key = DecodeFileName(bytes.subspan(at, end - at));
  if (!key || key->parent.record != parent || key->nameSpace > 3 || key->name.empty()) return std::nullopt;
  NtfsIndexEntry entry;
  entry.offset = at;
  // A name of 5 characters gives 66 + 10 = 76 bytes, which the next step rounds up to 80.
  entry.keyLength = static_cast<std::uint16_t>(ntfs::fn::kName + 2 * key->name.size());
  // Rounded as an entry's length is, but never past what the bytes hold.
  entry.length = static_cast<std::uint16_t>(std::min<std::uint32_t>((entry.keyLength + 7u) / 8 * 8, end - at));
  entry.key = std::move(key);
  entry.deleted = entry.headerLost = true;
  return entry;
}

}  // namespace

NtfsLiveEntries DecodeLiveEntries(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  NtfsLiveEntries live;
  NtfsIndexNode& node = live.node;
  std::span<const std::uint8_t> header = start < bytes.size() ? bytes.subspan(start) : std::span<const std::uint8_t>{};
  node.entriesOffset = ReadLe(header, ntfs::node::kEntriesOffset);
  node.indexLength = ReadLe(header, ntfs::node::kIndexLength);
  node.allocatedSize = ReadLe(header, ntfs::node::kAllocatedSize);
  node.flags = static_cast<std::uint8_t>(ReadLe(header, ntfs::node::kFlags));
  const auto size = static_cast<std::uint32_t>(bytes.size());
  // The sum is taken in 64 bits, so a damaged length near 2^32 is cut to the end of the bytes
  // instead of wrapping round to a small offset.
  auto within = [&](std::uint32_t length) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{start} + length, size));
  };
  const std::uint32_t liveEnd = within(node.indexLength);
  // An allocated size below the index length leaves no slack rather than an end before its start.
  live.slackEnd = std::max(liveEnd, within(node.allocatedSize));
  if (std::uint64_t{start} + node.indexLength > size)
    node.problems.push_back(NtfsProblemAt(Tr("Длина индекса выходит за конец записи"), start));
  if (node.entriesOffset < ntfs::node::kHeaderSize || std::uint64_t{start} + node.entriesOffset >= liveEnd) {
    node.problems.push_back(NtfsProblemAt(Tr("Элементы индекса вне узла"), start));
    return live;
  }
  std::uint32_t at = start + node.entriesOffset;
  for (;;) {
    if (at + ntfs::entry::kKey > liveEnd) {
      node.problems.push_back(NtfsProblemAt(Tr("Нет последнего элемента индекса"), at));
      break;
    }
    const std::uint32_t length = ReadLe(bytes, at + ntfs::entry::kLength.offset, 2);
    // A length of at least 16 also guarantees that the walk moves forward.
    if (length < ntfs::entry::kKey || length % 8 != 0) {
      node.problems.push_back(NtfsProblemAt(Tr("Неверная длина элемента индекса ") + std::to_string(length), at));
      break;
    }
    if (length > liveEnd - at) {
      node.problems.push_back(NtfsProblemAt(Tr("Элемент индекса выходит за конец узла"), at));
      break;
    }
    node.entries.push_back(EntryAt(bytes.subspan(at, length), at));
    at += length;
    if (node.entries.back().Last()) break;
  }
  // Set only once the walk has begun; the early return above leaves it empty, and no slack is
  // searched. After a break it is the offset of the entry that could not be read, so the search
  // for deleted entries starts there.
  live.slackStart = at;
  return live;
}

std::vector<NtfsIndexEntry> RecoverDeletedEntries(std::span<const std::uint8_t> bytes, std::uint32_t from,
                                                  std::uint32_t end, const std::vector<NtfsIndexEntry>& live) {
  std::vector<NtfsIndexEntry> deleted;
  // The folder is the parent its live entries name; without one no key alone is taken.
  std::optional<std::uint64_t> folder;
  for (const NtfsIndexEntry& e : live)
    if (e.key) folder = e.key->parent.record;
  // Entries are aligned to 8 bytes, so the scan steps by 8. If a 16-byte last entry was written
  // over a deleted entry's header, the key stands right at `from`, where only StaleKeyAt can
  // recognise it.
  for (std::uint32_t p = from; p + ntfs::entry::kKey <= end;) {
    std::optional<NtfsIndexEntry> stale = StaleEntryAt(bytes, p, end);
    if (!stale && folder) stale = StaleKeyAt(bytes, p, end, *folder);
    if (!stale) {
      p += 8;
      continue;
    }
    // Moving entries up leaves copies of the last live ones behind: those are no deleted files.
    const bool copy = std::any_of(live.begin(), live.end(), [&](const NtfsIndexEntry& e) {
      return e.key && e.file.record == stale->file.record && e.file.sequence == stale->file.sequence &&
             e.key->name == stale->key->name;
    });
    if (!copy) deleted.push_back(*stale);
    // Copies are stepped over whole as well; otherwise the key inside one would be found again by
    // itself, without its reference.
    p += stale->length;
  }
  return deleted;
}

NtfsIndexNode DecodeIndexNode(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  NtfsLiveEntries live = DecodeLiveEntries(bytes, start);
  if (!live.slackStart) return std::move(live.node);
  // Collected in a separate vector because the live entries are being read meanwhile. Once
  // appended, they follow the entry flagged as last, so that one need not end the vector.
  std::vector<NtfsIndexEntry> deleted =
      RecoverDeletedEntries(bytes, *live.slackStart, live.slackEnd, live.node.entries);
  live.node.entries.insert(live.node.entries.end(), deleted.begin(), deleted.end());
  return std::move(live.node);
}

NtfsIndexRecord DecodeIndexRecord(std::span<const std::uint8_t> bytes) {
  NtfsIndexRecord r;
  r.signature = GlyphText(bytes, ntfs::kSignature);
  r.lsn = ReadLe64(bytes, ntfs::kLsn);
  r.vcn = static_cast<std::int64_t>(ReadLe64(bytes, ntfs::kIndexVcn));
  r.node = DecodeIndexNode(bytes, ntfs::kIndexNodeStart);
  // A missing signature is only reported, ahead of the other problems; the node is decoded all the
  // same.
  if (r.signature != "INDX") r.node.problems.insert(r.node.problems.begin(), DosText("Нет сигнатуры INDX"));
  return r;
}

NtfsIndexRoot DecodeIndexRoot(std::span<const std::uint8_t> value) {
  NtfsIndexRoot root;
  root.indexedType = ReadLe(value, ntfs::root::kIndexedType);
  root.collation = ReadLe(value, ntfs::root::kCollation);
  root.recordBytes = ReadLe(value, ntfs::root::kRecordBytes);
  root.clustersPerRecord = static_cast<std::uint8_t>(ReadLe(value, ntfs::root::kClustersPerRecord));
  root.node = DecodeIndexNode(value, ntfs::root::kNodeStart);
  return root;
}

}  // namespace glim2
