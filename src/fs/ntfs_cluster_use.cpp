/*
 * Tells whether drive sectors belong to clusters that an NTFS volume's bitmap marks as used. The
 * bitmap's extents are found once from its record; its sectors are read only when a question needs
 * them and are then kept. Copies of the returned function share that state, and the DiskServices
 * object must outlive them.
 */
#include "fs/ntfs_cluster_use.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/sector.h"
#include "fs/ntfs_stream_extents.h"

namespace glim2 {
namespace {

struct BitmapStream {
  std::vector<std::uint8_t> record;  // what kBytes extents point into
  std::vector<FileExtent> extents;
  std::map<SectorNumber, Sector> read;  // sectors read so far; a failed one holds zeros
};

// Byte `at` of the bitmap stream; 0 (all free) where it gives none.
std::uint8_t BitmapByte(DiskServices& disk, BitmapStream& s, std::uint64_t at) {
  std::uint64_t start = 0;
  for (const FileExtent& e : s.extents) {
    // Skips the extents that end before the wanted byte, adding up their lengths.
    if (at >= start + e.bytes) {
      start += e.bytes;
      continue;
    }
    const std::uint64_t within = at - start;
    if (e.kind == FileExtent::kBytes) return within < e.literal.size() ? e.literal[within] : 0;
    if (e.kind == FileExtent::kZeros) return 0;
    const SectorNumber sector = e.sector + static_cast<SectorNumber>(within / kSectorSize);
    auto found = s.read.find(sector);
    // One 512-byte sector answers for 4096 clusters, so neighbouring questions cost no new read. A
    // failed read is kept too and not tried again.
    if (found == s.read.end()) {
      Sector bytes{};
      if (!ReadDriveSectors(disk, {sector}, bytes)) bytes.fill(0);
      found = s.read.emplace(sector, bytes).first;
    }
    return found->second[within % kSectorSize];
  }
  return 0;
}

}  // namespace

SectorsInUse NtfsClustersInUse(DiskServices& disk, const NtfsPlace& place, std::vector<std::uint8_t> record) {
  auto s = std::make_shared<BitmapStream>();
  // The record must settle in its final place before decoding, because extents may point into it.
  s->record = std::move(record);
  const NtfsRecord decoded = DecodeNtfsRecord(s->record, place.geometry.clusterCount);
  if (const NtfsAttribute* data = StreamToSave(decoded, -1)) {
    NtfsStreamExtents found = NtfsStreamExtentsOf(s->record, *data, place);
    // On a refusal the extents stay empty, and every cluster then counts as free.
    if (found.refusal == NtfsStreamRefusal::kNone) s->extents = std::move(found.extents);
  }
  const std::uint64_t perCluster = place.geometry.DriveSectorsPerCluster();
  return [&disk, place, perCluster, s](SectorNumber first, std::uint64_t count) {
    if (perCluster == 0 || first < place.bootSector) return false;
    const std::uint64_t from = static_cast<std::uint64_t>(first - place.bootSector) / perCluster;
    // The cluster of the last sector asked about, so count must be at least 1. With 8 sectors a
    // cluster, 8 sectors from offset 12 touch clusters 1 and 2.
    const std::uint64_t to = (static_cast<std::uint64_t>(first - place.bootSector) + count - 1) / perCluster;
    // Cluster 13 is bit 5 of byte 1, counting from the lowest bit. Clusters past the volume are
    // not looked up.
    for (std::uint64_t lcn = from; lcn <= to && lcn < place.geometry.clusterCount; ++lcn)
      if (BitmapByte(disk, *s, lcn / 8) >> (lcn % 8) & 1) return true;
    return false;
  };
}

bool NtfsRunsInUse(const NtfsPlace& place, const std::vector<NtfsRun>& runs, const SectorsInUse& inUse) {
  const std::uint64_t perCluster = place.geometry.DriveSectorsPerCluster();
  for (const NtfsRun& run : runs) {
    // Such runs name no clusters on the drive to ask about.
    if (run.sparse || run.lcn < 0) continue;
    const auto lcn = static_cast<std::uint64_t>(run.lcn);
    std::optional<SectorNumber> first = NtfsClusterSector(place, lcn);
    if (!first) continue;
    // Cut at the volume's end: a run of 10 from cluster 95 of 100 asks about 5.
    const std::uint64_t clusters = std::min(run.length, place.geometry.clusterCount - lcn);
    if (inUse(*first, clusters * perCluster)) return true;
  }
  return false;
}

}  // namespace glim2
