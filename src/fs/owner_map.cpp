#include "fs/owner_map.h"

#include <algorithm>

#include "base/sector.h"

namespace glim2 {
namespace {

bool ByFirst(const OwnerRun& a, const OwnerRun& b) { return a.first < b.first; }

// The runs of `runs` (sorted) that hold `sector`; runs overlap only where owners share sectors, so the
// ones before the last that begins at or before it are looked at back to the longest run.
template <class Each>
void Holding(const std::vector<OwnerRun>& runs, SectorNumber sector, SectorNumber longest, Each each) {
  auto past = std::upper_bound(runs.begin(), runs.end(), OwnerRun{sector, sector, 0, 0}, ByFirst);
  for (auto it = past; it != runs.begin();) {
    --it;
    if (it->first + longest <= sector) break;
    if (sector < it->end) each(*it);
  }
}

SectorNumber LongestOf(const std::vector<OwnerRun>& runs) {
  SectorNumber longest = 0;
  for (const OwnerRun& r : runs) longest = std::max(longest, r.end - r.first);
  return longest;
}

}  // namespace

std::uint32_t OwnerMap::Add(Owner owner) {
  owners.push_back(std::move(owner));
  return static_cast<std::uint32_t>(owners.size() - 1);
}

void OwnerMap::Seal() {
  std::stable_sort(runs.begin(), runs.end(), ByFirst);
  std::stable_sort(deleted.begin(), deleted.end(), ByFirst);
  longestRun = LongestOf(runs);
  longestDeleted = LongestOf(deleted);
}

OwnerAnswer FindOwner(const OwnerMap& map, SectorNumber sector) {
  OwnerAnswer answer;
  const OwnerRun* first = nullptr;
  Holding(map.runs, sector, map.longestRun, [&](const OwnerRun& r) {
    if (first && map.owners[r.owner].name == map.owners[first->owner].name) return;
    if (!first || r.owner < first->owner) {
      if (first) ++answer.others;
      first = &r;
    } else {
      ++answer.others;
    }
  });
  if (first) {
    answer.owner = &map.owners[first->owner];
    answer.fileByte = first->fileByte + static_cast<std::uint64_t>(sector - first->first) * kSectorSize;
    return answer;
  }
  Holding(map.deleted, sector, map.longestDeleted, [&](const OwnerRun& r) {
    if (!answer.deleted) answer.deleted = &map.owners[r.owner];
  });
  return answer;
}

std::optional<std::uint64_t> FileByteAt(ExtentSource& extents, SectorNumber sector, SectorNumber unit) {
  FileExtent e;
  std::uint64_t byte = 0;
  const std::uint64_t unitBytes = std::uint64_t{kSectorSize} * static_cast<std::uint64_t>(unit);
  while (extents.Next(e)) {
    if (e.kind == FileExtent::kSectors && e.bytes != 0) {
      const auto sectors = static_cast<SectorNumber>((e.bytes + unitBytes - 1) / unitBytes) * unit;
      if (sector >= e.sector && sector < e.sector + sectors)
        return byte + static_cast<std::uint64_t>(sector - e.sector) * kSectorSize;
    }
    byte += e.bytes;
  }
  return std::nullopt;
}

}  // namespace glim2
