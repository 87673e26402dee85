#include "fs/fat_chain.h"

#include <algorithm>

#include "base/sector.h"
#include "disk/sector_peek.h"
#include "fs/fat_entries.h"

namespace glim2 {
namespace {

// 16 KiB of FAT at a time: 4096 FAT32 entries; one sector more for the FAT12
// entry that straddles the window's end.
constexpr std::int64_t kWindowSectors = 32;

}  // namespace

FatReader::FatReader(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout)
    : disk_(disk), driveSectors_(driveSectors), layout_(layout) {}

std::optional<std::uint32_t> FatReader::Entry(std::uint32_t cluster) {
  const std::uint8_t bits = FatEntryBits(layout_);
  const std::uint64_t byte = std::uint64_t{cluster} * bits / 8;
  const auto sector = static_cast<std::int64_t>(byte / kSectorSize);
  // A FAT12 entry at a sector's last byte ends in the next one.
  const std::int64_t last = bits == 12 && byte % kSectorSize == kSectorSize - 1 ? sector + 1 : sector;
  if (windowFirst_ < 0 || sector < windowFirst_ || last >= windowFirst_ + windowSectors_) {
    windowFirst_ = -1;
    std::int64_t first = sector / kWindowSectors * kWindowSectors;
    std::int64_t count = std::min(kWindowSectors + 1, driveSectors_ - (layout_.fatStart + first));
    window_.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0) * kSectorSize));
    if (count <= last - first ||
        PeekSectors(disk_, driveSectors_, layout_.fatStart + first, static_cast<std::uint32_t>(count),
                    window_.data()) != kStatusOk) {
      // Past a sector that fails, the window shrinks to what the entry needs.
      first = sector;
      count = last - sector + 1;
      window_.resize(static_cast<std::size_t>(count * kSectorSize));
      if (PeekSectors(disk_, driveSectors_, layout_.fatStart + first, static_cast<std::uint32_t>(count),
                      window_.data()) != kStatusOk)
        return std::nullopt;
    }
    windowFirst_ = first;
    windowSectors_ = count;
  }
  return FatEntryValue(window_, static_cast<std::uint64_t>(windowFirst_) * kSectorSize, cluster, bits);
}

std::optional<std::uint32_t> LastCluster(const VolumeLayout& layout) {
  if (layout.clusterCount == 0) return std::nullopt;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{layout.clusterCount} + 1, UINT32_MAX));
}

ExtentStop ClusterStop(const VolumeLayout& layout, std::uint32_t cluster) {
  if (cluster == 0) return ExtentStop::kChainEnds;
  if (cluster == 1) return ExtentStop::kReservedCluster;
  if (std::optional<std::uint32_t> last = LastCluster(layout); last && cluster > *last)
    return ExtentStop::kOutsideVolume;
  return ExtentStop::kNone;
}

ChainStep NextInChain(FatReader& fat, std::uint32_t cluster) {
  std::optional<std::uint32_t> value = fat.Entry(cluster);
  if (!value) return {0, ExtentStop::kFatUnreadable};
  switch (MeaningOf(fat.Layout(), cluster, *value)) {
    case FatMeaning::kNext:
      return {NextClusterOf(fat.Layout(), *value), ExtentStop::kNone};
    case FatMeaning::kEndOfChain:
      return {0, ExtentStop::kChainEnds};
    case FatMeaning::kFree:
    case FatMeaning::kNotInChain:
      return {0, ExtentStop::kFreeCluster};
    case FatMeaning::kBad:
      return {0, ExtentStop::kBadCluster};
    case FatMeaning::kOutside:
      return {0, ExtentStop::kOutsideVolume};
    case FatMeaning::kReserved:
      break;
  }
  return {0, ExtentStop::kReservedCluster};
}

std::optional<std::uint32_t> PreviousInChain(FatReader& fat, std::uint32_t cluster, std::uint64_t limit) {
  auto leadsThere = [&](std::uint32_t c) {
    ChainStep step = NextInChain(fat, c);
    return step.stop == ExtentStop::kNone && step.next == cluster;
  };
  if (cluster > 2 && leadsThere(cluster - 1)) return cluster - 1;
  std::uint64_t end = std::min<std::uint64_t>(LastCluster(fat.Layout()).value_or(0), limit + 1);
  for (std::uint64_t c = 2; c <= end; ++c)
    if (leadsThere(static_cast<std::uint32_t>(c))) return static_cast<std::uint32_t>(c);
  return std::nullopt;
}

namespace {

// Where a chain known to loop, `length` clusters round, first meets a
// cluster again: two cursors that far apart from its start meet where the
// loop begins. None when the FAT reads otherwise this time.
std::optional<std::uint64_t> FirstRepeat(FatReader& fat, std::uint32_t first, std::uint64_t length,
                                         std::uint64_t bound) {
  auto next = [&](std::uint32_t c) -> std::optional<std::uint32_t> {
    ChainStep step = NextInChain(fat, c);
    if (step.stop != ExtentStop::kNone) return std::nullopt;
    return step.next;
  };
  std::optional<std::uint32_t> behind = first, ahead = first;
  for (std::uint64_t i = 0; i < length && ahead; ++i) ahead = next(*ahead);
  for (std::uint64_t start = 0; ahead && behind && start <= bound; ++start) {
    if (*behind == *ahead) return start + length;
    behind = next(*behind);
    ahead = next(*ahead);
  }
  return std::nullopt;
}

}  // namespace

ChainSurvey SurveyChain(FatReader& fat, std::uint32_t first, std::uint64_t limit) {
  if (limit == 0) return {};
  if (ExtentStop stop = ClusterStop(fat.Layout(), first); stop != ExtentStop::kNone) return {0, stop};
  // Brent: the tortoise waits at powers of two until the hare comes round to
  // it. A loop whose first repeat lies below `limit` is met within 3 x limit
  // steps; a chain that ends first has none.
  std::uint32_t tortoise = first, hare = first;
  std::uint64_t passed = 1, power = 1, length = 0;
  while (passed <= 3 * limit + 3) {
    ChainStep step = NextInChain(fat, hare);
    if (step.stop != ExtentStop::kNone) return passed < limit ? ChainSurvey{passed, step.stop} : ChainSurvey{limit};
    hare = step.next;
    ++passed;
    ++length;
    if (hare == tortoise) {
      std::optional<std::uint64_t> repeat = FirstRepeat(fat, first, length, passed);
      return repeat && *repeat < limit ? ChainSurvey{*repeat, ExtentStop::kLoop} : ChainSurvey{limit};
    }
    if (length == power) {
      tortoise = hare;
      power *= 2;
      length = 0;
    }
  }
  return {limit};
}

}  // namespace glim2
