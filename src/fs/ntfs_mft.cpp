#include "fs/ntfs_mft.h"

#include <algorithm>
#include <set>

#include "base/cp866.h"
#include "base/sector.h"

namespace glim2 {
namespace {

constexpr std::uint64_t kSectorBytes = kSectorSize;

}  // namespace

std::optional<SectorNumber> NtfsClusterSector(const NtfsPlace& place, std::uint64_t lcn) {
  const NtfsGeometry& g = place.geometry;
  // A negative boot sector, the default of NtfsPlace, means no volume has been placed. The bound
  // on `lcn` must come before the multiplication below, which relies on it.
  if (place.bootSector < 0 || g.clusterBytes == 0 || lcn >= g.clusterCount) return std::nullopt;
  // Below the cluster count, whose bytes fit in 64 bits, the sum cannot overflow.
  const std::uint64_t sector = static_cast<std::uint64_t>(place.bootSector) + lcn * g.DriveSectorsPerCluster();
  // The cluster count bounds the volume, but the drive may end sooner, so the sum is checked as
  // well. Boot sector 2048 with 8 sectors a cluster puts cluster 4 at 2048 + 32 = 2080.
  if (sector >= static_cast<std::uint64_t>(place.totalSectors)) return std::nullopt;
  return static_cast<SectorNumber>(sector);
}

std::vector<SectorNumber> StreamSectors(const NtfsPlace& place, const std::vector<NtfsRun>& runs, std::uint64_t first,
                                        std::uint64_t count) {
  std::vector<SectorNumber> sectors;
  const std::uint64_t clusterBytes = place.geometry.clusterBytes;
  // Each sector is looked up by itself, so a record may cross from one run into another that lies
  // elsewhere. One failed lookup drops the whole result, and callers never get a partial list.
  for (std::uint64_t at = first; at < first + count; at += kSectorBytes) {
    std::optional<std::uint64_t> byte = VolumeByteOf(runs, clusterBytes, at);
    if (!byte) return {};
    std::optional<SectorNumber> cluster = NtfsClusterSector(place, *byte / clusterBytes);
    if (!cluster) return {};
    // A record may begin inside a cluster. With 4096-byte clusters, a volume byte 1536 into its
    // cluster gives 1536 / 512 = 3 sectors past the cluster's first.
    sectors.push_back(*cluster + static_cast<SectorNumber>(*byte % clusterBytes / kSectorBytes));
  }
  return sectors;
}

bool ReadDriveSectors(DiskServices& disk, const std::vector<SectorNumber>& sectors, std::span<std::uint8_t> bytes) {
  // Sectors that follow one another on the drive (a record's, mostly) in one
  // read, of 1 MiB at most.
  constexpr std::size_t kMostSectors = 2048;
  const std::size_t count = std::min(sectors.size(), bytes.size() / kSectorBytes);
  for (std::size_t i = 0, run = 1; i < count; i += run) {
    for (run = 1;
         i + run < count && run < kMostSectors && sectors[i + run] == sectors[i] + static_cast<SectorNumber>(run);
         ++run) {
    }
    if (disk.ReadSectors(sectors[i], static_cast<std::uint32_t>(run), bytes.data() + i * kSectorBytes) != kStatusOk)
      return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> ReadAttributeValue(DiskServices& disk, const NtfsPlace& place,
                                                            std::span<const std::uint8_t> bytes, const NtfsAttribute& a,
                                                            std::uint64_t limit) {
  if (!a.nonResident) {
    std::span<const std::uint8_t> value = ResidentValue(bytes, a);
    if (value.size() > limit) return std::nullopt;
    return std::vector<std::uint8_t>(value.begin(), value.end());
  }
  if (a.dataSize > limit) return std::nullopt;
  std::vector<SectorNumber> sectors = StreamSectors(place, a.runs.runs, 0, a.dataSize);
  if (sectors.size() * kSectorBytes < a.dataSize) return std::nullopt;
  std::vector<std::uint8_t> value(sectors.size() * kSectorBytes);
  if (!ReadDriveSectors(disk, sectors, value)) return std::nullopt;
  value.resize(a.dataSize);
  return value;
}

namespace {

// The runs of the unnamed $DATA pieces of a record, added to `mft`.
void AddDataRuns(const NtfsRecord& r, MftRuns& mft) {
  // Named $DATA attributes are separate streams, and a resident one has no runs. Pieces are
  // appended in the order in which they are met.
  for (const NtfsAttribute& a : r.attributes)
    if (a.type == ntfs_type::kData && a.name.empty() && a.nonResident) {
      mft.runs.insert(mft.runs.end(), a.runs.runs.begin(), a.runs.runs.end());
      mft.problems.insert(mft.problems.end(), a.runs.problems.begin(), a.runs.problems.end());
    }
}

// The record in `sectors`, its fixups applied; none when a sector fails.
std::optional<std::vector<std::uint8_t>> ReadRecordAt(DiskServices& disk, const std::vector<SectorNumber>& sectors) {
  std::vector<std::uint8_t> record(sectors.size() * kSectorBytes);
  // An empty list is how StreamSectors reports failure, and ReadDriveSectors would return true for
  // it, so it is refused here first.
  if (sectors.empty() || !ReadDriveSectors(disk, sectors, record)) return std::nullopt;
  ApplyFixups(record);
  return record;
}

}  // namespace

MftRuns ReadMftRuns(DiskServices& disk, const NtfsPlace& place) {
  MftRuns mft;
  const std::uint32_t size = place.geometry.fileRecordBytes;
  std::optional<SectorNumber> first = NtfsClusterSector(place, place.geometry.mftCluster);
  if (!first || size == 0 || *first + size / kSectorBytes > static_cast<std::uint64_t>(place.totalSectors)) {
    mft.problems.push_back("$MFT вне тома"_dos);
    return mft;
  }
  std::vector<SectorNumber> sectors;
  for (std::uint32_t i = 0; i < size / kSectorBytes; ++i) sectors.push_back(*first + i);
  std::optional<std::vector<std::uint8_t>> record = ReadRecordAt(disk, sectors);
  if (!record) {
    mft.problems.push_back("Запись 0 ($MFT) не прочитана"_dos);
    return mft;
  }
  const NtfsRecord r = DecodeNtfsRecord(*record, place.geometry.clusterCount);
  AddDataRuns(r, mft);
  // A very fragmented MFT keeps the rest of its runs in extension records,
  // named by its attribute list; each is read once, so a list that names a
  // record twice, or record 0 again, cannot loop.
  std::set<std::uint64_t> read = {0};
  for (const NtfsAttribute& a : r.attributes) {
    if (a.type != ntfs_type::kAttributeList) continue;
    // A non-resident list lies in clusters of its own, found without the MFT.
    std::optional<std::vector<std::uint8_t>> list = ReadAttributeValue(disk, place, *record, a, kMaxAttributeListBytes);
    if (!list) {
      mft.problems.push_back("Список атрибутов $MFT не прочитан"_dos);
      continue;
    }
    for (const NtfsAttributeListEntry& e : DecodeAttributeList(*list).entries) {
      if (e.type != ntfs_type::kData || !e.name.empty() || !read.insert(e.record.record).second) continue;
      std::optional<std::vector<std::uint8_t>> extension;
      if (e.record.record < (std::uint64_t{1} << 48))
        extension = ReadRecordAt(disk, StreamSectors(place, mft.runs, e.record.record * size, size));
      if (!extension) {
        mft.problems.push_back("Запись "_dos + std::to_string(e.record.record) +
                               " списка атрибутов $MFT не прочитана"_dos);
        continue;
      }
      AddDataRuns(DecodeNtfsRecord(*extension, place.geometry.clusterCount), mft);
    }
  }
  if (mft.runs.empty()) mft.problems.push_back("В записи 0 нет нерезидентного $DATA"_dos);
  return mft;
}

std::vector<SectorNumber> MftRecordSectors(const NtfsPlace& place, const MftRuns& mft, std::uint64_t number,
                                           std::string& problem) {
  const std::uint64_t size = place.geometry.fileRecordBytes;
  std::vector<SectorNumber> sectors;
  // The 48-bit limit, the width of a record number in a file reference, keeps the byte offset in
  // range: with 1024-byte records it stays below 2^58. Record 5 would start at byte 5120.
  // `problem` is written only on failure.
  if (size != 0 && number < (std::uint64_t{1} << 48)) sectors = StreamSectors(place, mft.runs, number * size, size);
  if (sectors.empty()) problem = "Записи "_dos + std::to_string(number) + " нет в отрезках $MFT"_dos;
  return sectors;
}

std::optional<std::uint64_t> MftRecordHolding(const NtfsPlace& place, const MftRuns& mft, SectorNumber sector,
                                              std::uint32_t recordBytes) {
  const std::uint64_t perCluster = place.geometry.DriveSectorsPerCluster();
  if (perCluster == 0 || recordBytes == 0 || sector < place.bootSector) return std::nullopt;
  const auto relative = static_cast<std::uint64_t>(sector - place.bootSector);
  const std::uint64_t lcn = relative / perCluster, within = relative % perCluster;
  for (const NtfsRun& run : mft.runs) {
    if (run.sparse || run.lcn < 0 || run.vcn < 0) continue;
    const auto first = static_cast<std::uint64_t>(run.lcn);
    if (lcn < first || lcn - first >= run.length) continue;
    const std::uint64_t byte =
        (static_cast<std::uint64_t>(run.vcn) + (lcn - first)) * place.geometry.clusterBytes + within * 512;
    return byte / recordBytes;
  }
  return std::nullopt;
}

}  // namespace glim2
