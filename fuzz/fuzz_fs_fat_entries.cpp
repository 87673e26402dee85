// Any sector of the FAT area of any boot sector's layout, with or without the
// sector after it: one value for each entry that begins in the sector, none
// only for the last one when it runs into a next sector not given, and a
// meaning for every value.
// Input: flags (1: bit 0 a drive of 64-bit sector numbers, bits 1-2 the kind
// the boot sector is read as: FAT12/16, FAT32, exFAT, or as it says), the
// sector's place in the FAT area (8), the boot sector (512), then the FAT
// sector and perhaps the one after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fs/fat_entries.h"
#include "fs/volume_layout.h"

namespace {

constexpr std::size_t kHeader = 1 + 8 + 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < kHeader) return 0;
  const bool wide = data[0] & 1;
  std::uint64_t place;
  std::memcpy(&place, data + 1, sizeof place);
  const std::span<const std::uint8_t> boot(data + 9, kSectorSize);
  constexpr VolumeKind kKinds[] = {kFat1216, kFat32, kExFat};
  const int pick = data[0] >> 1 & 3;
  const VolumeKind kind = pick < 3 ? kKinds[pick] : ChooseVolumeKind(boot);
  if (kind == kNtfs) return 0;
  const VolumeLayout layout = LayoutOf(boot, kind, 0, wide);
  if (layout.fatEnd <= layout.fatStart) return 0;
  const std::int64_t sector =
      layout.fatStart + static_cast<std::int64_t>(place % static_cast<std::uint64_t>(layout.fatEnd - layout.fatStart));
  const std::span<const std::uint8_t> fat(data + kHeader, std::min<std::size_t>(size - kHeader, 2 * kSectorSize));

  if (FatCopyStart(layout, sector) > sector || FatCopyEnd(layout, sector) <= sector) std::abort();
  const FatSectorRows rows = FatSectorRowsOf(layout, sector, fat);
  const std::uint8_t bits = FatEntryBits(layout);
  // 512 bytes hold 8 x 512 / bits entries, or one more where a FAT12 pair begins.
  if (rows.values.size() != rows.entries.count || rows.entries.count < kSectorSize * 8 / bits ||
      rows.entries.count > kSectorSize * 8 / bits + 1)
    std::abort();
  for (std::size_t i = 0; i < rows.values.size(); ++i) {
    const bool last = i + 1 == rows.values.size();
    if (!rows.values[i] && (fat.size() >= 2 * kSectorSize || (!last && fat.size() >= kSectorSize))) std::abort();
    if (!rows.values[i]) continue;
    const std::uint64_t cluster = rows.entries.first + i;
    if (bits < 32 && *rows.values[i] >> bits != 0) std::abort();
    if (MeaningOf(layout, cluster, *rows.values[i]) == FatMeaning::kNext && NextClusterOf(layout, *rows.values[i]) < 2)
      std::abort();
  }
  return 0;
}
