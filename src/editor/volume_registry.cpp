#include "editor/volume_registry.h"

namespace glim2 {
namespace {

// The kinds one sector can be read as share a family: the boot sector's
// readings (FAT, exFAT, NTFS) are one, every other kind is its own.
std::size_t FamilyOf(const Volume& volume) {
  return volume.Is<NtfsGeometry>() ? VolumeGeometry(DrawnVolume{}).index() : volume.geometry.index();
}

}  // namespace

void Remember(VolumeRegistry& registry, const Volume& volume) {
  std::erase_if(registry.remembered, [&](const Volume& v) {
    return v.firstSector == volume.firstSector && FamilyOf(v) == FamilyOf(volume);
  });
  registry.remembered.push_back(volume);
  registry.lastShown[volume.geometry.index()] = volume;
}

}  // namespace glim2
