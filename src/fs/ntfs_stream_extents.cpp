#include "fs/ntfs_stream_extents.h"

#include <algorithm>
#include <array>

namespace glim2 {
namespace {

// Appends `bytes` of zeros, joined to zeros just before.
void AddZeros(std::vector<FileExtent>& extents, std::uint64_t bytes) {
  if (bytes == 0) return;
  if (!extents.empty() && extents.back().kind == FileExtent::kZeros)
    extents.back().bytes += bytes;
  else
    extents.push_back({FileExtent::kZeros, 0, bytes});
}

// The runs of `a` cut to the data size, written bytes from their sectors and
// the rest as zeros; stops where the runs break off or leave the volume.
void TakeRuns(const NtfsAttribute& a, const NtfsPlace& place, NtfsStreamExtents& out) {
  const std::uint64_t clusterBytes = place.geometry.clusterBytes;
  const std::uint64_t size = a.dataSize;
  const std::uint64_t written = std::min(a.initializedSize, size);
  std::uint64_t at = 0;  // the stream's bytes given so far
  std::int64_t vcn = 0;
  for (const NtfsRun& run : a.runs.runs) {
    if (at >= size) return;
    // A piece of the stream that begins past VCN 0 lives in another record.
    if (run.vcn != vcn || clusterBytes == 0) break;
    vcn += static_cast<std::int64_t>(run.length);
    // Lengths come from at most 8 bytes: bounded in 128 bits, clamped here.
    const unsigned __int128 runBytes = static_cast<unsigned __int128>(run.length) * clusterBytes;
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::min<unsigned __int128>(runBytes, size - at));
    const std::uint64_t data = at < written ? std::min(bytes, written - at) : 0;
    if (run.sparse || data == 0) {
      AddZeros(out.extents, bytes);
      at += bytes;
      continue;
    }
    const std::uint64_t lastLcn = static_cast<std::uint64_t>(run.lcn) + (data - 1) / clusterBytes;
    std::optional<SectorNumber> first = NtfsClusterSector(place, static_cast<std::uint64_t>(run.lcn));
    if (run.outside || !first || !NtfsClusterSector(place, lastLcn) ||
        static_cast<std::uint64_t>(*first) + (data + 511) / 512 > static_cast<std::uint64_t>(place.totalSectors)) {
      out.stop = ExtentStop::kRunOutsideVolume;
      return;
    }
    out.extents.push_back({FileExtent::kSectors, *first, data});
    AddZeros(out.extents, bytes - data);
    at += bytes;
  }
  if (at < size) out.stop = a.runs.negativeLcn ? ExtentStop::kRunNegativeLcn : ExtentStop::kRunsEnd;
}

}  // namespace

NtfsStreamExtents NtfsStreamExtentsOf(std::span<const std::uint8_t> record, const NtfsAttribute& a,
                                      const std::optional<NtfsPlace>& place) {
  NtfsStreamExtents out;
  out.size = a.Size();
  if (a.flags & kNtfsEncrypted) {
    out.refusal = NtfsStreamRefusal::kEncrypted;
  } else if ((a.flags & kNtfsCompressedMask) && a.nonResident) {  // a resident value is never compressed
    out.refusal = NtfsStreamRefusal::kCompressed;
  } else if (!a.nonResident) {
    std::span<const std::uint8_t> value = ResidentValue(record, a);
    if (!value.empty()) out.extents.push_back({FileExtent::kBytes, 0, value.size(), value});
  } else if (!place) {
    out.refusal = NtfsStreamRefusal::kNoVolume;
  } else {
    TakeRuns(a, *place, out);
  }
  return out;
}

NtfsAttribute JoinedStream(std::vector<NtfsAttribute> pieces) {
  if (pieces.empty()) return {};
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const NtfsAttribute& a, const NtfsAttribute& b) { return a.startVcn < b.startVcn; });
  NtfsAttribute whole = pieces.front();
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const NtfsRunList& more = pieces[i].runs;
    whole.runs.runs.insert(whole.runs.runs.end(), more.runs.begin(), more.runs.end());
    whole.runs.problems.insert(whole.runs.problems.end(), more.problems.begin(), more.problems.end());
    whole.runs.negativeLcn = whole.runs.negativeLcn || more.negativeLcn;
    whole.lastVcn = std::max(whole.lastVcn, pieces[i].lastVcn);
  }
  return whole;
}

const NtfsAttribute* StreamToSave(const NtfsRecord& r, int selected) {
  // A named $DATA counts when selected; a negative or too large index falls back to the unnamed
  // one. The pointer returned lasts only as long as `r.attributes` is unchanged.
  if (selected >= 0 && static_cast<std::size_t>(selected) < r.attributes.size() &&
      r.attributes[static_cast<std::size_t>(selected)].type == ntfs_type::kData)
    return &r.attributes[static_cast<std::size_t>(selected)];
  auto unnamed = std::find_if(r.attributes.begin(), r.attributes.end(),
                              [](const NtfsAttribute& a) { return a.type == ntfs_type::kData && a.nameUnits.empty(); });
  return unnamed == r.attributes.end() ? nullptr : &*unnamed;
}

std::optional<std::vector<std::uint16_t>> NtfsRecordName(std::span<const std::uint8_t> record, const NtfsRecord& r) {
  // The rank of each namespace: POSIX 0, Win32 1, DOS 2, Win32+DOS 3.
  constexpr std::array<int, 4> kRank = {1, 0, 2, 0};
  std::optional<NtfsFileName> best;
  for (const NtfsAttribute& a : r.attributes) {
    if (a.type != ntfs_type::kFileName) continue;
    std::optional<NtfsFileName> f = DecodeFileName(ResidentValue(record, a));
    if (!f || f->nameUnits.empty()) continue;
    auto rank = [&](const NtfsFileName& n) { return n.nameSpace < kRank.size() ? kRank[n.nameSpace] : 3; };
    // Strictly less: among names of equal rank the first in the record stays, while a Win32 name
    // (0) replaces an earlier DOS one (2).
    if (!best || rank(*f) < rank(*best)) best = std::move(f);
  }
  if (!best) return std::nullopt;
  return best->nameUnits;
}

}  // namespace glim2
