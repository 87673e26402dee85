// The volumes the program was shown in this run (a boot sector or a
// superblock drawn), every kind in one registry: a volume is its extent on
// the drive and its geometry, whose type is its kind. Sector and cluster
// numbers mean something only inside their own volume, so the views and the
// cluster commands read them in the volume that holds the current sector.
//
// To add a kind: give its geometry a struct of its own in fs/ and add that
// type to VolumeGeometry; its view remembers it with Remember and finds it
// again with GeometryHolding<ItsType>. Nothing else here changes.
#pragma once
#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "base/sector_number.h"
#include "fs/ext_volume.h"
#include "fs/ntfs_volume.h"
#include "fs/volume_layout.h"
#include "fs/xfs_volume.h"

namespace glim2 {

// FAT12/16, FAT32 and exFAT (DrawnVolume, its layout's kind tells which), NTFS, ext, XFS.
using VolumeGeometry = std::variant<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>;

struct Volume {
  SectorNumber firstSector = -1;
  SectorNumber lastSector = -1;  // below firstSector: the volume holds no sector
  VolumeGeometry geometry;

  bool Holds(SectorNumber sector) const { return firstSector <= sector && sector <= lastSector; }
  template <class Kind>
  bool Is() const {
    return std::holds_alternative<Kind>(geometry);
  }
};

struct VolumeRegistry {
  std::vector<Volume> remembered;  // the latest last
  // The volume of each kind drawn last (the same index as its geometry).
  std::array<std::optional<Volume>, std::variant_size_v<VolumeGeometry>> lastShown;
};

// Remembers a volume just drawn and makes it the last shown of its kind. One
// remembered before at the same first sector, of a kind the same sector can
// be read as (a boot sector is read as FAT or as NTFS), gives way to it.
void Remember(VolumeRegistry& registry, const Volume& volume);

// The volume remembered latest, among those of the kinds named, that holds `sector`; null when none does.
template <class... Kinds>
const Volume* VolumeHolding(const VolumeRegistry& registry, SectorNumber sector) {
  const std::vector<Volume>& all = registry.remembered;
  auto found = std::find_if(all.rbegin(), all.rend(),
                            [&](const Volume& v) { return (v.Is<Kinds>() || ...) && v.Holds(sector); });
  return found != all.rend() ? &*found : nullptr;
}

// The geometry of the volume of kind `Kind` remembered latest that holds `sector`, or null.
template <class Kind>
const Kind* GeometryHolding(const VolumeRegistry& registry, SectorNumber sector) {
  const Volume* volume = VolumeHolding<Kind>(registry, sector);
  return volume ? &std::get<Kind>(volume->geometry) : nullptr;
}

// The volume of kind `Kind` drawn last, or null before any.
template <class Kind>
const Volume* LastShown(const VolumeRegistry& registry) {
  const std::optional<Volume>& last = registry.lastShown[VolumeGeometry(Kind{}).index()];
  return last ? &*last : nullptr;
}

}  // namespace glim2
