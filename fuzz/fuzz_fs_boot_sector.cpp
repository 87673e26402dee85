// Any boot sector read as each kind of volume at any sector: the layout's
// sectors stay in the drive's width, its entries and clusters land where the
// formulas put them, and the exFAT checksum runs over any region.
// Input: flags (1: bit 0 a drive of 64-bit sector numbers), the boot
// sector's drive sector (8, brought onto such a drive), the boot sector and what follows it (the exFAT
// boot region).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fs/exfat_checksum.h"
#include "fs/exfat_fields.h"
#include "fs/volume_layout.h"

namespace {

using namespace glim2;

constexpr std::size_t kHeader = 1 + 8;

bool InWidth(SectorNumber sector, bool wide) { return wide || sector == WrapSector(sector, false); }

void CheckLayout(const VolumeLayout& l, VolumeKind kind, SectorNumber at, bool wide) {
  if (l.kind != kind || l.bootSector != at || l.wide != wide) std::abort();
  if (!InWidth(l.fatStart, wide) || !InWidth(l.fatEnd, wide) || !InWidth(l.clusterBase, wide)) std::abort();
  if (l.fat12 && kind != kFat1216) std::abort();
  const std::uint8_t bits = FatEntryBits(l);
  if (bits != 12 && bits != 16 && bits != 32) std::abort();
  for (std::uint32_t cluster : {0u, 2u, 3u, l.clusterCount + 1, 0xFFFFFFFFu}) {
    if (!InWidth(ClusterFirstSector(l, cluster), wide)) std::abort();
    const FatEntryPlace place = FatEntryOf(l, cluster);
    if (place.byte >= kSectorSize || place.sector < l.fatStart) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  const bool wide = data[0] & 1;
  SectorNumber at;
  std::memcpy(&at, data + 1, sizeof at);
  // A sector of a drive the program can address: below 2^31, or 2^55 (the
  // sectors of a 64-bit byte size).
  at &= wide ? (SectorNumber{1} << 55) - 1 : kWideDriveSectors - 1;
  const std::span<const std::uint8_t> bytes(data + kHeader, size - kHeader);
  const std::span<const std::uint8_t> boot = bytes.first(std::min<std::size_t>(bytes.size(), kSectorSize));

  const VolumeKind chosen = ChooseVolumeKind(boot);
  if (chosen < kFat1216 || chosen > kExFat) std::abort();
  for (VolumeKind kind : {kFat1216, kFat32, kExFat}) {
    const VolumeLayout layout = LayoutOf(boot, kind, at, wide);
    CheckLayout(layout, kind, at, wide);
    const DrawnVolume volume = DrawnVolumeOf(layout, boot);
    if (volume.lastSector < at - 1 || volume.rootCluster != RootDirectoryCluster(boot, kind)) std::abort();
  }
  if (exfat::UnitShift(boot) > 3) std::abort();
  ExFatBootChecksum(bytes, std::size_t{kSectorSize} << exfat::UnitShift(boot));
  return 0;
}
