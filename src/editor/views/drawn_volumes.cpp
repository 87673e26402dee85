#include "editor/views/drawn_volumes.h"

#include <algorithm>

#include "fs/boot_sector_fields.h"
#include "fs/exfat_fields.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

// exFAT keeps its size and its root directory's cluster in fields of its own.
bool IsExfat(std::span<const std::uint8_t> b) { return ChooseVolumeKind(b) == kExFat; }

// The volume's size in sectors as its boot sector gives it.
std::uint64_t VolumeSectors(std::span<const std::uint8_t> b) {
  if (IsExfat(b)) {
    // Counted in the volume's own sectors, which are 1 to 8 of the drive's (as in its layout).
    return ReadLe64(b, exfat::kVolumeLength) << exfat::UnitShift(b);
  }
  std::uint32_t total = ReadLe(b, boot::kTotalSectors16);
  return total != 0 ? total : ReadLe(b, boot::kTotalSectors32);
}

}  // namespace

void RememberDrawnVolume(Program& program, std::span<const std::uint8_t> bootSector) {
  DrawnVolume volume;
  volume.layout = program.layout;
  // Beyond any drive the program can address, so the sum cannot overflow.
  std::uint64_t sectors = std::min<std::uint64_t>(VolumeSectors(bootSector), std::uint64_t{1} << 62);
  volume.lastSector = volume.layout.bootSector + static_cast<std::int64_t>(sectors) - 1;
  if (IsExfat(bootSector))
    volume.rootCluster = ReadLe(bootSector, exfat::kFirstClusterOfRootDirectory);
  else if (volume.layout.kind == kFat32)
    volume.rootCluster = ReadLe(bootSector, boot::kRootCluster32);
  std::vector<DrawnVolume>& drawn = program.drawnVolumes;
  std::erase_if(drawn, [&](const DrawnVolume& v) { return v.layout.bootSector == volume.layout.bootSector; });
  drawn.push_back(volume);
}

DrawnVolume VolumeAt(const Program& program, SectorNumber sector) {
  const std::vector<DrawnVolume>& drawn = program.drawnVolumes;
  auto holds = [&](const DrawnVolume& v) { return v.layout.bootSector <= sector && sector <= v.lastSector; };
  if (auto found = std::find_if(drawn.rbegin(), drawn.rend(), holds); found != drawn.rend()) return *found;
  // The layout drawn last, with what was remembered of it.
  auto last = std::find_if(drawn.rbegin(), drawn.rend(), [&](const DrawnVolume& v) {
    return v.layout.bootSector == program.layout.bootSector && v.layout.kind == program.layout.kind;
  });
  if (last != drawn.rend()) return *last;
  return DrawnVolume{program.layout};
}

SectorNumber EntryFirstSector(const DrawnVolume& volume, std::uint32_t cluster, bool directory) {
  if (!directory || cluster != 0) return ClusterFirstSector(volume.layout, cluster);
  if (volume.layout.kind == kFat1216) return volume.layout.fatEnd;
  return ClusterFirstSector(volume.layout, volume.rootCluster);
}

}  // namespace glim2
