#include "fs/ntfs_mft_scan.h"

#include <algorithm>

#include "base/sector.h"
#include "fs/ntfs_fields.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_record.h"

namespace glim2 {
namespace {

constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kProgressEvery = 4096;

}  // namespace

std::optional<NtfsDeletedRecords> ScanNtfsDeletedRecords(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                                         const ScanProgress& progress) {
  NtfsDeletedRecords found;
  const std::uint32_t recordBytes = place.geometry.fileRecordBytes;
  const std::uint64_t clusterBytes = place.geometry.clusterBytes;
  if (recordBytes == 0 || clusterBytes == 0) return found;
  std::uint64_t total = 0;
  for (const NtfsRun& run : mft.runs) total += run.sparse ? 0 : run.length * clusterBytes / recordBytes;
  // Each folder's sequence number, learnt as its record passes, to match the $FILE_NAMEs that name it.
  std::map<std::uint64_t, std::uint16_t> sequences;
  std::vector<std::pair<NtfsReference, FolderEntry>> pending;
  std::vector<std::uint8_t> piece;
  std::uint64_t number = 0;
  for (const NtfsRun& run : mft.runs) {
    if (run.sparse) continue;
    std::optional<SectorNumber> first = NtfsClusterSector(place, static_cast<std::uint64_t>(run.lcn));
    if (!first) break;
    const std::uint64_t runBytes = run.length * clusterBytes;
    for (std::uint64_t at = 0; at + recordBytes <= runBytes;) {
      std::uint64_t take = std::min(kPieceBytes, runBytes - at) / recordBytes * recordBytes;
      piece.resize(take);
      SectorNumber sector = *first + static_cast<SectorNumber>(at / kSectorSize);
      if (sector + static_cast<SectorNumber>(take / kSectorSize) > place.totalSectors ||
          disk.ReadSectors(sector, static_cast<std::uint32_t>(take / kSectorSize), piece.data()) != 0) {
        number += take / recordBytes;
        at += take;
        continue;
      }
      for (std::uint64_t r = 0; r < take; r += recordBytes, ++number) {
        std::span<std::uint8_t> bytes(piece.data() + r, recordBytes);
        if (number % kProgressEvery == 0 && progress && !progress(number, total)) return std::nullopt;
        if (!std::equal(bytes.begin(), bytes.begin() + 4, "FILE")) continue;
        bool inUse = ReadLe(bytes, ntfs::kRecordFlags) & ntfs::kRecordInUse;
        ApplyFixups(bytes);
        NtfsRecord record = DecodeNtfsRecord(bytes, place.geometry.clusterCount);
        if (inUse) {
          if (record.Directory()) sequences[number] = record.sequence;
          continue;
        }
        if (!record.BaseRecord()) continue;
        for (const NtfsAttribute& a : record.attributes) {
          if (a.type != ntfs_type::kFileName || a.nonResident) continue;
          std::optional<NtfsFileName> name = DecodeFileName(ResidentValue(bytes, a));
          if (!name) continue;
          std::optional<FolderEntry> row = NtfsFolderEntryOf(*name, {number, record.sequence}, true);
          if (row) pending.emplace_back(name->parent, std::move(*row));
        }
      }
      at += take;
    }
  }
  found.records = number;
  for (auto& [parent, row] : pending) {
    auto folder = sequences.find(parent.record);
    if (folder != sequences.end() && folder->second == parent.sequence)
      found.byFolder[parent.record].push_back(std::move(row));
  }
  return found;
}

}  // namespace glim2
