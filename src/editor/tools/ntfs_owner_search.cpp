/*
 * Finds the file holding a sector by scanning $MFT in record order. FindNtfsOwner turns the sector
 * into a cluster number and lets RecordMayHold test the raw runs cheaply; a record in use that
 * passes is decoded and its extents give the exact file byte. NamesOf and PathOf then build the
 * path from the parent records. A deleted record that may hold the cluster is just remembered,
 * since a later one in use decides against it. An empty optional means undecided, which differs
 * from a result with `held` false.
 */
#include "editor/tools/ntfs_owner_search.h"

#include <algorithm>
#include <vector>

#include "base/le_fields.h"
#include "editor/program.h"
#include "fs/ntfs_fields.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_record.h"
#include "fs/ntfs_stream_extents.h"
#include "fs/owner_map.h"

namespace glim2 {
namespace {

constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kRootRecord = 5;
// The short 8.3 name that stands beside a long one; counted, it would pass for a hard link.
constexpr std::uint8_t kDosNames = 2;
constexpr int kMaxDepth = 64;

// Whether a non-resident attribute's mapping pairs (`runs`) hold cluster
// `lcn`, read straight from the bytes: most records hold nothing of it.
bool RunsHold(std::span<const std::uint8_t> runs, std::uint64_t lcn) {
  // The cluster where the last run began: a run's offset is signed and relative to it, so the
  // pairs must be read from the first on.
  std::int64_t at = 0;
  for (std::size_t i = 0; i < runs.size() && runs[i] != 0;) {
    // The low half of the first byte is the size of the length field, the high half that of the
    // offset. Bytes 21 10 00 01 give length 16 and offset 256, so a first run covers clusters 256
    // to 271.
    const unsigned lengthBytes = runs[i] & 0x0F, offsetBytes = runs[i] >> 4;
    if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 || i + 1 + lengthBytes + offsetBytes > runs.size())
      return false;
    std::uint64_t length = 0;
    for (unsigned b = 0; b < lengthBytes; ++b) length |= std::uint64_t{runs[i + 1 + b]} << (8 * b);
    // A run without an offset is sparse: it has no clusters on the volume and leaves `at` where it
    // was.
    if (offsetBytes != 0) {
      std::uint64_t offset = 0;
      for (unsigned b = 0; b < offsetBytes; ++b) offset |= std::uint64_t{runs[i + 1 + lengthBytes + b]} << (8 * b);
      // Extends the sign: the single byte F0 becomes -16. Eight bytes fill the number already, and
      // a shift by 64 would be undefined.
      if (offsetBytes < 8 && (offset >> (8 * offsetBytes - 1) & 1)) offset |= ~std::uint64_t{0} << (8 * offsetBytes);
      at += static_cast<std::int64_t>(offset);
      // Subtracting instead of adding `at` and `length` keeps a damaged length from overflowing.
      // With the run 256 to 271, cluster 271 gives 15 < 16 and is held; 272 gives 16 and is not.
      if (at >= 0 && lcn >= static_cast<std::uint64_t>(at) && lcn - static_cast<std::uint64_t>(at) < length)
        return true;
    }
    i += 1 + lengthBytes + offsetBytes;
  }
  return false;
}

// Whether any non-resident attribute of the record (fixups applied) may hold `lcn`.
bool RecordMayHold(std::span<const std::uint8_t> record, std::uint64_t lcn) {
  for (std::size_t at = ReadLe(record, ntfs::kFirstAttribute); at + 16 <= record.size();) {
    std::span<const std::uint8_t> a = record.subspan(at);
    const std::uint32_t type = ReadLe(a, ntfs::attr::kType), length = ReadLe(a, ntfs::attr::kLength);
    // A length below 16 cannot hold the header, and a zero would keep the loop in place for good.
    if (type == ntfs::attr::kEnd || length < 16 || length > a.size()) return false;
    // A resident value lies inside the record itself and has no runs to look at.
    if (ReadLe(a, ntfs::attr::kNonResident) != 0 && length > ntfs::attr::kNonResidentHeader) {
      const std::uint32_t runs = ReadLe(a, ntfs::attr::kRunsOffset);
      if (runs < length && RunsHold(a.subspan(runs, length - runs), lcn)) return true;
    }
    at += length;
  }
  return false;
}

// The record's names as rows (DOS names left out), each with its parent.
std::vector<std::pair<std::uint64_t, std::string>> NamesOf(const NtfsRecordRead& read) {
  std::vector<std::pair<std::uint64_t, std::string>> names;
  for (const NtfsAttribute& a : read.record.attributes) {
    if (a.type != ntfs_type::kFileName || a.nonResident) continue;
    std::optional<NtfsFileName> name = DecodeFileName(ResidentValue(read.bytes, a));
    if (!name || name->nameSpace == kDosNames) continue;
    std::optional<FolderEntry> row = NtfsFolderEntryOf(*name, {0, 0}, false);
    if (row) names.emplace_back(name->parent.record, row->name);
  }
  return names;
}

// The folders' names up from `record` to the root.
std::optional<std::string> PathOf(Program& program, const NtfsPlace& place, const MftRuns& mft, std::uint64_t record,
                                  const std::string& name, std::uint64_t parent) {
  // Grows from the end: "/c", then "/b/c", then "/a/b/c". The root's own name is not added.
  std::string path = "/" + name;
  for (int depth = 0; parent != kRootRecord; ++depth) {
    std::optional<NtfsRecordRead> read = ReadNtfsRecordAt(program.disk, place, mft, parent);
    // A parent chain that comes back to `record` or runs too deep is a loop and gives no path.
    if (!read || depth == kMaxDepth || parent == record) return std::nullopt;
    auto names = NamesOf(*read);
    if (names.empty()) return std::nullopt;
    path = "/" + names.front().second + path;
    parent = names.front().first;
  }
  return path;
}

// Paths compared as the walk of the folders meets them: step by step, case aside.
bool WalkedBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // "/" sorts below every other character, so what a folder holds comes before its longer-named
    // neighbour: "/a/z" goes before "/a-b", though "-" is the smaller byte.
    if (x == '/' || y == '/') return x == '/' && y != '/';
    return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<NtfsOwnerFound> FindNtfsOwner(Program& program, SectorNumber volumeStart, const NtfsGeometry& g,
                                            SectorNumber sector) {
  const NtfsPlace place{volumeStart, g, program.drive.totalSectors};
  const SectorNumber perCluster = static_cast<SectorNumber>(g.DriveSectorsPerCluster());
  const std::uint32_t recordBytes = g.fileRecordBytes;
  if (perCluster <= 0 || recordBytes == 0 || g.clusterBytes == 0 || sector < volumeStart) return std::nullopt;
  // With the volume at sector 2048 and 8 sectors to a cluster, sector 2100 is in cluster 52 / 8 =
  // 6.
  const auto lcn = static_cast<std::uint64_t>((sector - volumeStart) / perCluster);
  const MftRuns mft = ReadMftRuns(program.disk, place);
  std::vector<std::uint8_t> piece;
  std::uint64_t number = 0;
  // One such record is enough to leave the answer open, so later deleted ones are passed over;
  // those in use must still be looked at.
  bool deletedHolds = false;  // a record not in use: what the map's deleted files are made of
  for (const NtfsRun& run : mft.runs) {
    if (run.sparse) continue;
    std::optional<SectorNumber> first = NtfsClusterSector(place, static_cast<std::uint64_t>(run.lcn));
    if (!first) return std::nullopt;
    const std::uint64_t runBytes = run.length * g.clusterBytes;
    for (std::uint64_t at = 0; at + recordBytes <= runBytes; at += piece.size()) {
      // Cut down to whole records, so none is split between two reads; the loop then steps by the
      // size really read.
      piece.resize(std::min(kPieceBytes, runBytes - at) / recordBytes * recordBytes);
      const SectorNumber from = *first + static_cast<SectorNumber>(at / kSectorSize);
      // Unread records might hold the cluster, so a failed read leaves the question undecided
      // instead of answering "not held".
      if (from + static_cast<SectorNumber>(piece.size() / kSectorSize) > place.totalSectors ||
          program.disk.ReadSectors(from, static_cast<std::uint32_t>(piece.size() / kSectorSize), piece.data()) != 0)
        return std::nullopt;
      // `number` moves on in the loop header, so records passed over by `continue` are counted
      // too.
      for (std::uint64_t r = 0; r < piece.size(); r += recordBytes, ++number) {
        std::span<std::uint8_t> bytes(piece.data() + r, recordBytes);
        if (!std::equal(bytes.begin(), bytes.begin() + 4, "FILE")) continue;
        const bool inUse = ReadLe(bytes, ntfs::kRecordFlags) & ntfs::kRecordInUse;
        if (!inUse && deletedHolds) continue;
        // Must come before the attributes are read: on disk the last two bytes of each sector of a
        // record are replaced by a check value.
        ApplyFixups(bytes);
        if (!RecordMayHold(bytes, lcn)) continue;
        if (!inUse) {
          deletedHolds = true;
          continue;
        }
        NtfsRecordRead read{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}, false};
        read.record = DecodeNtfsRecord(read.bytes, g.clusterCount);
        for (const NtfsAttribute& a : read.record.attributes) {
          if (!a.nonResident) continue;
          NtfsStreamExtents extents = NtfsStreamExtentsOf(read.bytes, a, place);
          if (extents.refusal != NtfsStreamRefusal::kNone) continue;
          ExtentList list(std::move(extents.extents), extents.size, extents.stop);
          // The raw test went by cluster alone; this tells whether the stream reaches the sector,
          // and at which byte.
          std::optional<std::uint64_t> byte = FileByteAt(list, sector, perCluster);
          if (!byte) continue;
          // What the map names in its own way, or a piece of a stream kept in an extension record.
          const bool index = a.type == ntfs_type::kIndexAllocation;
          if (!read.record.BaseRecord() || a.startVcn != 0 || !(index || a.type == ntfs_type::kData))
            return std::nullopt;
          auto names = NamesOf(read);
          std::optional<std::string> best;
          for (const auto& [parent, name] : names) {
            std::optional<std::string> path = number == kRootRecord ? std::optional<std::string>("/")
                                                                    : PathOf(program, place, mft, number, name, parent);
            // A name without a path might have been the one met first, so the choice among the
            // others is not made.
            if (!path) return std::nullopt;
            if (!best || WalkedBefore(*path, *best)) best = *path;
          }
          if (!best) return std::nullopt;
          NtfsOwnerFound found{
              .held = true, .path = *best, .size = a.dataSize, .fileByte = *byte, .others = 0, .recordBytes = 0};
          // A folder index has a name as well, but its path stays that of the folder.
          if (!index && !a.name.empty()) found.path += ":" + a.name;
          if (number == 0 && a.type == ntfs_type::kData && a.name.empty()) found.recordBytes = recordBytes;
          // Hard links: a stream's every name but the first (a folder has one).
          if (!index) found.others = names.size() - 1;
          return found;
        }
      }
    }
  }
  // The whole table was read and no record in use decided it.
  if (deletedHolds) return std::nullopt;
  return NtfsOwnerFound{.held = false, .path = {}, .size = 0, .fileByte = 0, .others = 0, .recordBytes = 0};
}

}  // namespace glim2
