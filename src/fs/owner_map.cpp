#include "fs/owner_map.h"

#include <algorithm>
#include <limits>

#include "base/sector.h"

namespace glim2 {
namespace {

constexpr SectorNumber kMaxRunSectors = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Keep(std::deque<char>& names, std::string_view name) {
  const auto at = static_cast<std::uint32_t>(names.size());
  for (char c : name)
    if (c != '\0') names.push_back(c);
  names.push_back('\0');
  return at;
}

std::string Text(const std::deque<char>& names, std::uint32_t at) {
  auto from = names.begin() + static_cast<std::ptrdiff_t>(at);
  return std::string(from, std::find(from, names.end(), '\0'));
}

// The runs that hold `sector`; they overlap only where owners share sectors,
// so those before the last that begins at or before it are looked at back to the longest run.
template <class Each>
void Holding(const OwnerRuns& r, SectorNumber sector, Each each) {
  auto past = std::upper_bound(r.bySector.begin(), r.bySector.end(), sector,
                               [&](SectorNumber s, std::uint32_t i) { return s < r.runs[i].first; });
  for (auto it = past; it != r.bySector.begin();) {
    --it;
    const OwnerRun& run = r.runs[*it];
    if (run.first + r.longest <= sector) break;
    if (sector < run.first + run.sectors) each(*it);
  }
}

// The file's byte at the run's first sector: the runs of the same owner before it, in the order they came.
std::uint64_t RunByte(const OwnerRuns& r, std::uint32_t index) {
  std::uint64_t sectors = 0;
  const std::uint32_t owner = r.runs[index].owner;
  while (index > 0 && r.runs[index - 1].owner == owner) sectors += r.runs[--index].sectors;
  return sectors * kSectorSize;
}

void SealRuns(OwnerRuns& r) {
  r.bySector.clear();
  r.bySector.reserve(r.runs.size());
  r.longest = 0;
  for (std::uint32_t i = 0; i < r.runs.size(); ++i) {
    if (r.runs[i].first < 0) continue;
    r.bySector.push_back(i);
    r.longest = std::max<SectorNumber>(r.longest, r.runs[i].sectors);
  }
  r.bySector.shrink_to_fit();
  std::sort(r.bySector.begin(), r.bySector.end(), [&](std::uint32_t a, std::uint32_t b) {
    return r.runs[a].first != r.runs[b].first ? r.runs[a].first < r.runs[b].first : a < b;
  });
}

}  // namespace

void OwnerRuns::Add(std::uint32_t owner, SectorNumber first, SectorNumber sectors) {
  if (!runs.empty() && runs.back().owner == owner && runs.back().first >= 0 &&
      runs.back().first + runs.back().sectors == first && runs.back().sectors + sectors <= kMaxRunSectors) {
    runs.back().sectors += static_cast<std::uint32_t>(sectors);
    return;
  }
  for (; sectors > 0; first += kMaxRunSectors, sectors -= std::min(sectors, kMaxRunSectors))
    runs.push_back({first, static_cast<std::uint32_t>(std::min(sectors, kMaxRunSectors)), owner});
}

void OwnerRuns::AddHole(std::uint32_t owner, std::uint64_t bytes) {
  for (std::uint64_t sectors = bytes / kSectorSize; sectors > 0;) {
    const auto part = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, kMaxRunSectors));
    runs.push_back({-1, part, owner});
    sectors -= part;
  }
}

std::uint32_t OwnerMap::AddFolder(std::uint32_t parent, std::string_view name) {
  folders.push_back({parent, Keep(names, name)});
  return static_cast<std::uint32_t>(folders.size() - 1);
}

std::uint32_t OwnerMap::Add(Owner owner, std::string_view name) {
  owner.nameAt = Keep(names, name);
  owners.push_back(owner);
  return static_cast<std::uint32_t>(owners.size() - 1);
}

std::string OwnerMap::NameOf(const Owner& owner) const {
  std::string path = Text(names, owner.nameAt);
  if (owner.folder == kStructure || owner.folder == kWholeFile) return path;
  // The root's name is empty: a file of the root is "/NAME".
  for (std::uint32_t f = owner.folder; f < folders.size(); f = folders[f].parent)
    path = Text(names, folders[f].nameAt) + "/" + path;
  return !path.empty() && path.front() == '/' ? path : "/" + path;
}

void OwnerMap::Seal() {
  SealRuns(live);
  SealRuns(deleted);
}

OwnerAnswer FindOwner(const OwnerMap& map, SectorNumber sector) {
  OwnerAnswer answer;
  std::optional<std::uint32_t> first;
  Holding(map.live, sector, [&](std::uint32_t i) {
    const OwnerRun& r = map.live.runs[i];
    if (first && map.NameOf(map.owners[r.owner]) == map.NameOf(map.owners[map.live.runs[*first].owner])) return;
    if (!first || r.owner < map.live.runs[*first].owner) {
      if (first) ++answer.others;
      first = i;
    } else {
      ++answer.others;
    }
  });
  if (first) {
    const OwnerRun& r = map.live.runs[*first];
    answer.owner = &map.owners[r.owner];
    answer.name = map.NameOf(*answer.owner);
    if (r.owner == map.mftOwner) answer.recordBytes = map.mftRecordBytes;
    answer.fileByte = RunByte(map.live, *first) + static_cast<std::uint64_t>(sector - r.first) * kSectorSize;
    return answer;
  }
  Holding(map.deleted, sector, [&](std::uint32_t i) {
    if (!answer.deleted) answer.deleted = &map.owners[map.deleted.runs[i].owner];
  });
  if (answer.deleted) answer.deletedName = map.NameOf(*answer.deleted);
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
