// NTFS index nodes as values: the node of an "INDX" record (after its update
// sequence is applied) or of an $INDEX_ROOT value, its entries in order with
// the $FILE_NAME keys of a directory, and the entries of deleted files that
// still stand in the slack past the last one. Pure functions over the bytes
// given: nothing is read outside them; problems are said in words (code page
// 866), one line each.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fs/ntfs_record.h"

namespace glim2 {

struct NtfsIndexEntry {
  std::uint32_t offset = 0;  // in the bytes given
  NtfsReference file;
  std::uint16_t length = 0;
  std::uint16_t keyLength = 0;
  std::uint16_t flags = 0;
  std::optional<NtfsFileName> key;      // a directory's entries carry a file name
  std::optional<std::int64_t> subNode;  // the VCN of the node below
  bool deleted = false;                 // found in the slack past the last entry
  // A deleted entry whose header the entries moved up overwrote: only its
  // key was found (at `offset`, `length` bytes), so its file is not known.
  bool headerLost = false;

  bool Last() const;
};

struct NtfsIndexNode {
  std::uint32_t entriesOffset = 0;  // from the node header
  std::uint32_t indexLength = 0;
  std::uint32_t allocatedSize = 0;
  std::uint8_t flags = 0;               // 1: there are sub-nodes
  std::vector<NtfsIndexEntry> entries;  // the live ones, then the deleted
  std::vector<std::string> problems;
};

struct NtfsIndexRecord {
  std::string signature;
  std::uint64_t lsn = 0;
  std::int64_t vcn = 0;  // this record's place in $INDEX_ALLOCATION
  NtfsIndexNode node;
};
// An INDX record read whole, fixups applied.
NtfsIndexRecord DecodeIndexRecord(std::span<const std::uint8_t> bytes);

struct NtfsIndexRoot {
  std::uint32_t indexedType = 0;  // 30h: file names
  std::uint32_t collation = 0;
  std::uint32_t recordBytes = 0;
  std::uint8_t clustersPerRecord = 0;
  NtfsIndexNode node;
};
// The value of an $INDEX_ROOT attribute.
NtfsIndexRoot DecodeIndexRoot(std::span<const std::uint8_t> value);

// The node whose header begins at `start` of `bytes`: its live entries, then
// the deleted ones recovered from its slack.
NtfsIndexNode DecodeIndexNode(std::span<const std::uint8_t> bytes, std::uint32_t start);

// The header and the live entries of that node, up to the last entry or the
// first that is wrong, and the slack past them: from where they end
// (none when the entries lie outside the node) to the allocated size.
struct NtfsLiveEntries {
  NtfsIndexNode node;
  std::optional<std::uint32_t> slackStart;
  std::uint32_t slackEnd = 0;
};
NtfsLiveEntries DecodeLiveEntries(std::span<const std::uint8_t> bytes, std::uint32_t start);

// The entries of deleted files that still stand in `bytes` from `from` to
// `end`, 8-byte aligned: whole entries with a file name key, or a file name
// key alone in the folder the `live` entries name; copies of live entries
// that moving them up left behind are none.
std::vector<NtfsIndexEntry> RecoverDeletedEntries(std::span<const std::uint8_t> bytes, std::uint32_t from,
                                                  std::uint32_t end, const std::vector<NtfsIndexEntry>& live);

}  // namespace glim2
