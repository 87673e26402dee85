/*
 * Lists a folder by walking its $I30 index as a tree and turning each file name key into a row.
 * ListNtfsFolder reads the folder's record and its extensions, joins the runs of
 * $INDEX_ALLOCATION, and starts IndexReading at the root node; Node and Below then call each other
 * down the tree. Live rows go straight into the listing, while deleted ones wait until every live
 * name is known. A node that cannot be read adds a problem and the walk goes on with the rest.
 */
#include "fs/ntfs_folder.h"

#include <algorithm>
#include <set>

#include "base/cp866.h"
#include "base/sector.h"
#include "base/utf8.h"
#include "fs/ntfs_index.h"

namespace glim2 {
namespace {

constexpr std::uint32_t kDirectoryFlag = 0x10000000;  // $FILE_NAME: the file has an index of names
constexpr std::uint32_t kReparsePoint = 0x400;
constexpr std::uint8_t kDosNameSpace = 2;
// B-trees of file names are a few levels deep; a deeper one is damaged.
constexpr int kMaxIndexDepth = 32;
const std::vector<std::uint16_t> kI30 = {'$', 'I', '3', '0'};

struct IndexReading {
  DiskServices& disk;
  const NtfsPlace& place;
  std::vector<NtfsRun> runs;  // of $INDEX_ALLOCATION
  std::uint32_t recordBytes = 0;
  // The unit that sub-node VCNs count in. With 4096-byte records and clusters, VCN 2 is byte 8192
  // of the stream; with 8192-byte clusters the unit is 512, so VCN 8 is byte 4096.
  std::uint32_t vcnBytes = 0;  // clusters, or 512 bytes when a cluster is larger than a record
  std::set<std::int64_t> visited;
  FolderListing& listing;
  std::vector<FolderEntry> deleted;
  std::uint64_t folder = 0;  // the folder's record

  // A stale entry in an index node's slack is a deleted file of this folder
  // only when its key names this folder and a name of no control codes:
  // anything else is leftover bytes that happen to parse.
  bool FromThisFolder(const NtfsIndexEntry& entry) const {
    return entry.key->parent.record == folder && std::none_of(entry.key->nameUnits.begin(), entry.key->nameUnits.end(),
                                                              [](std::uint16_t u) { return u < 0x20; });
  }

  void Take(const NtfsIndexEntry& entry) {
    // With its header lost an entry has no file reference, so a row could not say which record it
    // stands for.
    if (!entry.key || entry.headerLost) return;
    if (entry.deleted && !FromThisFolder(entry)) return;
    std::optional<FolderEntry> row = NtfsFolderEntryOf(*entry.key, entry.file, entry.deleted);
    if (!row) return;
    if (entry.deleted)
      deleted.push_back(std::move(*row));
    else
      listing.entries.push_back(std::move(*row));
  }

  void Node(const NtfsIndexNode& node, int depth) {
    for (const NtfsIndexEntry& entry : node.entries) {
      if (entry.deleted) {
        Take(entry);
        continue;
      }
      // Names below an entry sort before it, so its sub-node goes first. The last entry has no
      // name of its own but may still lead to a sub-node, so only Take is skipped for it.
      if (entry.subNode) Below(*entry.subNode, depth + 1);
      if (!entry.Last()) Take(entry);
    }
  }

  void Below(std::int64_t vcn, int depth) {
    // The root is depth 0, so nodes down to depth 32 are read. `visited` stops damaged links that
    // lead back to a node already read, which would repeat its rows or loop; such a repeat is
    // passed over without a problem.
    if (depth > kMaxIndexDepth || vcn < 0 || !visited.insert(vcn).second || recordBytes == 0) {
      if (depth > kMaxIndexDepth) listing.problems.push_back("Индекс папки слишком глубок"_dos);
      return;
    }
    std::vector<SectorNumber> sectors =
        StreamSectors(place, runs, static_cast<std::uint64_t>(vcn) * vcnBytes, recordBytes);
    std::vector<std::uint8_t> bytes(recordBytes);
    if (sectors.empty() || !ReadDriveSectors(disk, sectors, bytes)) {
      listing.problems.push_back("Узел индекса не прочитан"_dos);
      return;
    }
    // On disk each 512-byte stride ends in the update sequence number; the real bytes must be put
    // back before the entries are decoded.
    ApplyFixups(bytes);
    Node(DecodeIndexRecord(bytes).node, depth);
  }
};

bool IsI30(const NtfsAttribute& a, std::uint32_t type) { return a.type == type && a.nameUnits == kI30; }

}  // namespace

std::optional<NtfsRecordRead> ReadNtfsRecordAt(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                               std::uint64_t number) {
  std::string problem;
  std::vector<SectorNumber> sectors = MftRecordSectors(place, mft, number, problem);
  if (sectors.empty()) return std::nullopt;
  NtfsRecordRead read;
  read.bytes.resize(sectors.size() * kSectorSize);
  if (!ReadDriveSectors(disk, sectors, read.bytes)) return std::nullopt;
  read.fixupsMismatched = !ApplyFixups(read.bytes).mismatched.empty();
  // The signature is not checked here: a record that is not "FILE" is still returned, and the
  // callers test for it.
  read.record = DecodeNtfsRecord(read.bytes, place.geometry.clusterCount);
  return read;
}

std::optional<std::uint64_t> NtfsParentOf(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                          std::uint64_t record) {
  std::optional<NtfsRecordRead> read = ReadNtfsRecordAt(disk, place, mft, record);
  // An extension record may hold no $FILE_NAME, so the search moves to its base record.
  if (read && !read->record.BaseRecord()) read = ReadNtfsRecordAt(disk, place, mft, read->record.base.record);
  if (!read || read->record.signature != "FILE") return std::nullopt;
  for (const NtfsAttribute& a : read->record.attributes) {
    if (a.type != ntfs_type::kFileName || a.nonResident) continue;
    if (std::optional<NtfsFileName> name = DecodeFileName(ResidentValue(read->bytes, a))) return name->parent.record;
  }
  return std::nullopt;
}

std::int64_t NtfsUnixSeconds(std::uint64_t filetime) {
  // FILETIME counts 100 ns steps from 1601, and 11644473600 seconds lie between 1601 and 1970:
  // 116444736000000000 gives 0, earlier times give negative values.
  return static_cast<std::int64_t>(filetime / 10000000) - 11644473600;
}

std::optional<FolderEntry> NtfsFolderEntryOf(const NtfsFileName& key, NtfsReference file, bool deleted) {
  if (key.nameSpace == kDosNameSpace) return std::nullopt;
  FolderEntry row;
  row.name = key.name;
  row.hostName = Utf8FromUtf16(key.nameUnits);
  row.size = key.dataSize;
  row.modified = NtfsUnixSeconds(key.modified);
  row.accessed = NtfsUnixSeconds(key.accessed);
  // The directory flag is tested first, so a folder that is also a reparse point is listed as a
  // folder, not a link.
  row.kind = key.fileAttributes & kDirectoryFlag  ? FolderEntryKind::kFolder
             : key.fileAttributes & kReparsePoint ? FolderEntryKind::kLink
                                                  : FolderEntryKind::kFile;
  if (row.Folder()) row.size = 0;
  row.deleted = deleted;
  row.dots = !deleted && row.name == ".";
  row.number = file.record;
  row.sequence = file.sequence;
  return row;
}

FolderListing ListNtfsFolder(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft, std::uint64_t record,
                             const std::vector<FolderEntry>* deletedRecords) {
  FolderListing listing;
  std::optional<NtfsRecordRead> base = ReadNtfsRecordAt(disk, place, mft, record);
  if (!base || base->record.signature != "FILE") {
    listing.problems.push_back("Запись папки не прочитана"_dos);
    return listing;
  }
  std::vector<NtfsRecordRead> records;
  records.push_back(std::move(*base));
  // Kept apart from `records` while they are read: growing that vector would move records[0],
  // which this call still refers to.
  std::vector<NtfsRecordRead> extensions =
      NtfsExtensionRecords(disk, place, records[0].bytes, records[0].record,
                           [&](std::uint64_t number) { return ReadNtfsRecordAt(disk, place, mft, number); });
  for (NtfsRecordRead& r : extensions) records.push_back(std::move(r));

  IndexReading reading{disk, place, {}, 0, 0, {}, listing, {}, record};
  std::optional<NtfsIndexRoot> root;
  // These point into `records`, which must not grow from here on.
  std::vector<const NtfsAttribute*> pieces;
  for (const NtfsRecordRead& r : records)
    for (const NtfsAttribute& a : r.record.attributes) {
      if (IsI30(a, ntfs_type::kIndexRoot) && !a.nonResident && !root) root = DecodeIndexRoot(ResidentValue(r.bytes, a));
      if (IsI30(a, ntfs_type::kIndexAllocation) && a.nonResident) pieces.push_back(&a);
    }
  if (!root) {
    listing.problems.push_back("Нет $INDEX_ROOT $I30"_dos);
    return listing;
  }
  // The pieces may stand in any order across the records; sorting by start VCN makes the joined
  // runs follow the stream.
  std::sort(pieces.begin(), pieces.end(),
            [](const NtfsAttribute* a, const NtfsAttribute* b) { return a->startVcn < b->startVcn; });
  for (const NtfsAttribute* a : pieces)
    reading.runs.insert(reading.runs.end(), a->runs.runs.begin(), a->runs.runs.end());
  reading.recordBytes = root->recordBytes <= kMaxNtfsRecordBytes && root->recordBytes % kSectorSize == 0
                            ? root->recordBytes
                            : place.geometry.indexRecordBytes;
  reading.vcnBytes = place.geometry.clusterBytes <= reading.recordBytes
                         ? static_cast<std::uint32_t>(place.geometry.clusterBytes)
                         : static_cast<std::uint32_t>(kSectorSize);
  reading.Node(root->node, 0);
  // Added after the entries found in slack, so when both name the same file the one from the index
  // is kept.
  if (deletedRecords) reading.deleted.insert(reading.deleted.end(), deletedRecords->begin(), deletedRecords->end());
  // Moving entries up in a node leaves copies of live ones in its slack, and a
  // deleted file may stand there and in its record alike.
  std::set<std::string> live;
  for (const FolderEntry& e : listing.entries) live.insert(e.hostName);
  std::set<std::pair<std::uint64_t, std::string>> taken;
  // The record number is part of the test, so two deleted files that had the same name both stay.
  for (FolderEntry& e : reading.deleted)
    if (!live.count(e.hostName) && taken.emplace(e.number, e.hostName).second) listing.entries.push_back(std::move(e));
  return listing;
}

}  // namespace glim2
