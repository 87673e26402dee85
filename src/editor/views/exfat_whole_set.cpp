#include "editor/views/exfat_whole_set.h"

#include <algorithm>
#include <optional>
#include <span>

#include "base/le_fields.h"
#include "disk/sector_peek.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

constexpr int kEntriesPerSector = kSectorSize / exfat::kEntrySize;
// A primary and 255 secondaries, begun at the last entry of a sector.
constexpr int kMostSetSectors = (kEntriesPerSector - 1 + 256 + kEntriesPerSector - 1) / kEntriesPerSector;

bool IsSecondary(std::uint8_t type) { return (type & exfat::kSecondary) != 0; }

int SecondaryCount(std::span<const std::uint8_t> sector, int entry) {
  return static_cast<int>(ReadLe(sector, Within(exfat::kEntrySize * entry, exfat::kSecondaryCount)));
}

// Where a set's primary entry stands.
struct Primary {
  SectorNumber sector;
  int entry;
};

// `count` sectors from `first`, the one shown as the buffer holds it.
std::optional<std::vector<std::uint8_t>> SectorsFrom(Program& program, SectorNumber first, int count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * kSectorSize);
  if (first < 0 || PeekSectors(program.disk, program.drive.totalSectors, first, static_cast<std::uint32_t>(count),
                               bytes.data()) != kStatusOk)
    return std::nullopt;
  const SectorNumber shown = program.viewer.currentSector;
  if (shown >= first && shown < first + count)
    std::copy(program.sectorBuffer.begin(), program.sectorBuffer.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>((shown - first) * kSectorSize));
  return bytes;
}

// The last entry before the sector shown that is no secondary, as far back
// as a set reaches.
std::optional<Primary> PrimaryBefore(Program& program) {
  const SectorNumber shown = program.viewer.currentSector;
  for (SectorNumber s = shown - 1; s >= 0 && s > shown - kMostSetSectors; --s) {
    std::optional<std::vector<std::uint8_t>> sector = SectorsFrom(program, s, 1);
    if (!sector) return std::nullopt;
    for (int entry = kEntriesPerSector - 1; entry >= 0; --entry)
      if (!IsSecondary((*sector)[static_cast<std::size_t>(entry) * exfat::kEntrySize])) return Primary{s, entry};
  }
  return std::nullopt;
}

// The set of the primary at `p` over as many sectors as it claims, when they
// reach the sector shown at least; nothing when they do not or cannot be read.
std::optional<ExFatEntrySet> SetFrom(Program& program, Primary p) {
  std::optional<std::vector<std::uint8_t>> first = SectorsFrom(program, p.sector, 1);
  if (!first) return std::nullopt;
  const int entries = p.entry + 1 + SecondaryCount(*first, p.entry);
  const int sectors = (entries + kEntriesPerSector - 1) / kEntriesPerSector;
  if (p.sector + sectors <= program.viewer.currentSector) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes = SectorsFrom(program, p.sector, sectors);
  if (!bytes) return std::nullopt;
  const std::size_t from = static_cast<std::size_t>(p.entry) * exfat::kEntrySize;
  std::vector<ExFatEntrySet> window =
      ExFatEntrySets(std::span(*bytes).subspan(from), sectors * kEntriesPerSector - p.entry);
  if (window.empty() || !window.front().file) return std::nullopt;
  return window.front();
}

}  // namespace

ExFatEntrySet ExFatSetReadOn(Program& program, const ExFatEntrySet& set) {
  if (!set.file || IsSecondary(set.type)) return set;
  // The primary's secondary count tells whether the sector's end cuts the set.
  if (set.firstEntry + 1 + SecondaryCount(program.sectorBuffer, set.firstEntry) <= kEntriesPerSector) return set;
  ExFatEntrySet whole = SetFrom(program, Primary{program.viewer.currentSector, set.firstEntry}).value_or(set);
  whole.firstEntry = set.firstEntry;
  return whole;
}

ExFatEntrySet WholeExFatSet(Program& program, const std::vector<ExFatEntrySet>& sets, std::size_t row) {
  const ExFatEntrySet& set = sets[row];
  if (row > 0 || !IsSecondary(set.type)) return ExFatSetReadOn(program, set);
  std::optional<Primary> p = PrimaryBefore(program);
  std::optional<ExFatEntrySet> whole = p ? SetFrom(program, *p) : std::nullopt;
  return whole.value_or(set);
}

}  // namespace glim2
