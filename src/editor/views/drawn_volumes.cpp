/*
 * Keeps the volumes recorded so far and answers which of them holds a sector. Each list runs from
 * oldest to newest with one entry per starting sector, and lookups search from the back. VolumeAt
 * falls back on the current layout, while the NTFS and ext lookups can come back empty.
 */
#include "editor/views/drawn_volumes.h"

#include <algorithm>

#include "fs/volume_layout.h"

namespace glim2 {

namespace {

void Remember(Program& program, const DrawnVolume& volume) {
  std::vector<DrawnVolume>& drawn = program.drawnVolumes;
  // Reading the same boot sector as another kind replaces the earlier reading, and the erase
  // before the push makes it the newest.
  std::erase_if(drawn, [&](const DrawnVolume& v) { return v.layout.bootSector == volume.layout.bootSector; });
  drawn.push_back(volume);
}

}  // namespace

void RememberDrawnVolume(Program& program, std::span<const std::uint8_t> bootSector) {
  Remember(program, DrawnVolumeOf(program.layout, bootSector));
}

void RememberNtfsVolume(Program& program, std::span<const std::uint8_t> bootSector) {
  Remember(program, NtfsDrawnVolumeOf(bootSector, program.viewer.currentSector, program.drive.Wide()));
}

std::optional<NtfsPlace> NtfsPlaceAt(const Program& program, SectorNumber sector) {
  const DrawnVolume volume = VolumeAt(program, sector);
  // The range is tested again because VolumeAt may fall back on a volume that does not hold the
  // sector.
  if (volume.layout.kind != kNtfs || sector < volume.layout.bootSector || sector > volume.lastSector)
    return std::nullopt;
  return NtfsPlace{volume.layout.bootSector, volume.ntfs, program.drive.totalSectors};
}

DrawnVolume VolumeAt(const Program& program, SectorNumber sector) {
  const std::vector<DrawnVolume>& drawn = program.drawnVolumes;
  auto holds = [&](const DrawnVolume& v) { return v.layout.bootSector <= sector && sector <= v.lastSector; };
  // With sectors 0 to 999 recorded first and 100 to 199 later, sector 150 yields the later volume.
  if (auto found = std::find_if(drawn.rbegin(), drawn.rend(), holds); found != drawn.rend()) return *found;
  // The layout drawn last, with what was remembered of it.
  auto last = std::find_if(drawn.rbegin(), drawn.rend(), [&](const DrawnVolume& v) {
    return v.layout.bootSector == program.layout.bootSector && v.layout.kind == program.layout.kind;
  });
  if (last != drawn.rend()) return *last;
  return DrawnVolume{program.layout};
}

SectorNumber EntryFirstSector(const DrawnVolume& volume, std::uint32_t cluster, bool directory) {
  // Cluster 0 of a directory means the root, as in the ".." entry of a first-level subdirectory;
  // on FAT12/16 the root follows the FATs and has no cluster number.
  if (!directory || cluster != 0) return ClusterFirstSector(volume.layout, cluster);
  if (volume.layout.kind == kFat1216) return volume.layout.fatEnd;
  return ClusterFirstSector(volume.layout, volume.rootCluster);
}

void RememberExtVolume(Program& program, const ExtVolume& volume) {
  std::vector<ExtVolume>& drawn = program.extVolumes;
  std::erase_if(drawn, [&](const ExtVolume& v) { return v.firstSector == volume.firstSector; });
  drawn.push_back(volume);
}

const ExtVolume* ExtVolumeAt(const Program& program, SectorNumber sector) {
  const std::vector<ExtVolume>& drawn = program.extVolumes;
  auto holds = [&](const ExtVolume& v) { return v.firstSector <= sector && sector <= v.lastSector; };
  auto found = std::find_if(drawn.rbegin(), drawn.rend(), holds);
  // The pointer leads into program.extVolumes, so a later RememberExtVolume can invalidate it.
  return found != drawn.rend() ? &*found : nullptr;
}

}  // namespace glim2
