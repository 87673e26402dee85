/*
 * Keeps the boot-sector volumes in the program's registry and answers which one gives a cluster
 * number its meaning. Boot sector readings are remembered with their extents; lookups by sector
 * search those extents first and fall back on the FAT or exFAT layout drawn last. NTFS volumes are
 * stored as their geometry and turned into a layout only when asked for.
 */
#include "editor/views/drawn_volumes.h"

#include <algorithm>

#include "fs/volume_layout.h"

namespace glim2 {
namespace {

// An NTFS volume as the cluster commands read it: its clusters count from
// the boot sector.
DrawnVolume NtfsClusters(const Volume& volume, const NtfsGeometry& g, bool wide) {
  DrawnVolume drawn;
  VolumeLayout& layout = drawn.layout;
  layout.kind = kNtfs;
  layout.wide = wide;
  layout.bootSector = volume.firstSector;
  // With the base at the boot sector, cluster 0 begins there: at 8 sectors a cluster, cluster 4
  // begins 32 sectors on. The FAT fields keep their defaults.
  layout.clusterBase = volume.firstSector;
  layout.sectorsPerCluster = static_cast<std::uint32_t>(g.DriveSectorsPerCluster());
  drawn.lastSector = volume.lastSector;
  return drawn;
}

}  // namespace

void RememberDrawnVolume(Program& program, const VolumeLayout& layout, std::span<const std::uint8_t> bootSector) {
  const DrawnVolume drawn = DrawnVolumeOf(layout, bootSector);
  Remember(program.volumes, {layout.bootSector, drawn.lastSector, drawn});
}

void RememberNtfsVolume(Program& program, std::span<const std::uint8_t> bootSector) {
  const NtfsGeometry g = NtfsGeometryOf(bootSector);
  // Its extent takes in the backup boot sector after the sectors the total counts.
  const std::uint64_t sectors = std::min<std::uint64_t>(g.volumeBytes / kSectorSize, std::uint64_t{1} << 62);
  const SectorNumber first = program.viewer.currentSector;
  // The last sector is inclusive: 1000 sectors from sector 2048 give 3048, one past the counted
  // ones. The cap of 2^62 keeps a damaged total from overflowing the signed sum.
  Remember(program.volumes, {first, first + static_cast<std::int64_t>(sectors), g});
}

void ShowLayoutAlone(Program& program, const VolumeLayout& layout) {
  // The variant's index picks the slot of drawn volumes, so the NTFS slot is untouched; a last
  // sector of -1 makes the extent empty.
  program.volumes.lastShown[VolumeGeometry(DrawnVolume{}).index()] = Volume{layout.bootSector, -1, DrawnVolume{layout}};
}

VolumeLayout ShownLayout(const Program& program) {
  const Volume* last = LastShown<DrawnVolume>(program.volumes);
  return last ? std::get<DrawnVolume>(last->geometry).layout : VolumeLayout{};
}

DrawnVolume VolumeAt(const Program& program, SectorNumber sector) {
  if (const Volume* v = VolumeHolding<DrawnVolume, NtfsGeometry>(program.volumes, sector)) {
    if (const auto* ntfs = std::get_if<NtfsGeometry>(&v->geometry))
      return NtfsClusters(*v, *ntfs, program.drive.Wide());
    return std::get<DrawnVolume>(v->geometry);
  }
  // The layout drawn last, with what is still remembered of it.
  const VolumeLayout last = ShownLayout(program);
  // ShowLayoutAlone stores a bare layout, so a remembered volume with the same boot sector and
  // kind is preferred: it also has the root cluster and extent.
  const std::vector<Volume>& all = program.volumes.remembered;
  auto same = std::find_if(all.rbegin(), all.rend(), [&](const Volume& v) {
    const auto* drawn = std::get_if<DrawnVolume>(&v.geometry);
    return drawn && drawn->layout.bootSector == last.bootSector && drawn->layout.kind == last.kind;
  });
  if (same != all.rend()) return std::get<DrawnVolume>(same->geometry);
  return DrawnVolume{last};
}

std::optional<NtfsPlace> NtfsPlaceAt(const Program& program, SectorNumber sector) {
  // Both kinds are searched so that this agrees with VolumeAt: where a FAT volume is the answer,
  // no NTFS volume overlapping it is returned.
  const Volume* v = VolumeHolding<DrawnVolume, NtfsGeometry>(program.volumes, sector);
  if (!v || !v->Is<NtfsGeometry>()) return std::nullopt;
  return NtfsPlace{v->firstSector, std::get<NtfsGeometry>(v->geometry), program.drive.totalSectors};
}

SectorNumber EntryFirstSector(const DrawnVolume& volume, std::uint32_t cluster, bool directory) {
  if (!directory || cluster != 0) return ClusterFirstSector(volume.layout, cluster);
  if (volume.layout.kind == kFat1216) return volume.layout.fatEnd;
  return ClusterFirstSector(volume.layout, volume.rootCluster);
}

}  // namespace glim2
