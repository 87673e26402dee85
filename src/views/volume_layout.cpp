/*
 * Turns boot sector fields into sector numbers on the drive. ChooseVolumeKind picks the reading,
 * LayoutOf adds up the areas in their disk order (reserved sectors, FATs, root directory), and the
 * cluster and FAT entry functions work from the resulting layout alone. MoveToFatEntry is the one
 * that changes program state.
 */
#include "views/volume_layout.h"

#include <algorithm>

#include "disk/sector_transfer.h"
#include "views/boot_sector_fields.h"

namespace glim2 {

VolumeKind ChooseVolumeKind(std::span<const std::uint8_t> bootSector) {
  // Tested before the FAT fields, because an NTFS boot sector also holds 0 sectors per FAT and
  // would pass for FAT32.
  if (ReadLe(bootSector, boot::kOemName.offset, 2) == ('N' | 'T' << 8)) return kNtfs;
  if (ReadLe(bootSector, boot::kSectorsPerFat16) == 0) return kFat32;
  return kFat1216;
}

VolumeLayout LayoutOf(std::span<const std::uint8_t> b, VolumeKind kind, SectorNumber sector, bool wide) {
  VolumeLayout layout;
  layout.wide = wide;
  layout.kind = kind;
  layout.bootSector = sector;
  layout.fatStart = AddSectorsIn(wide, sector, ReadLe(b, boot::kReservedSectors));
  std::uint32_t perFat = ReadLe(b, kind == kFat32 ? boot::kSectorsPerFat32 : boot::kSectorsPerFat16);
  layout.fatEnd =
      AddSectorsIn(wide, layout.fatStart, static_cast<std::uint32_t>(ReadLe(b, boot::kNumberOfFats) * perFat));
  layout.sectorsPerCluster = static_cast<std::uint8_t>(ReadLe(b, boot::kSectorsPerCluster));
  layout.clusterBase = layout.fatEnd;
  if (kind == kFat1216) {
    // A bytes-per-sector field of 0 counts no root directory rather than divide by it.
    std::uint32_t bytesPerSector = ReadLe(b, boot::kBytesPerSector);
    std::uint32_t rootBytes = ReadLe(b, boot::kRootEntries) * 32u;
    if (bytesPerSector != 0) layout.clusterBase = AddSectorsIn(wide, layout.clusterBase, rootBytes / bytesPerSector);
  }
  // Clusters are numbered from 2, so the base lies two clusters before the data. With data at 1545
  // and 4 sectors per cluster it is 1537, and cluster 2 lands on 1545.
  layout.clusterBase =
      AddSectorsIn(wide, layout.clusterBase, -2 * static_cast<std::int64_t>(layout.sectorsPerCluster));
  return layout;
}

SectorNumber ClusterFirstSector(const VolumeLayout& layout, std::uint32_t cluster) {
  std::uint64_t offset = std::uint64_t{cluster} * layout.sectorsPerCluster;
  // Below 2^31 sectors the product wraps in 32 bits as the sum does.
  if (!layout.wide) offset = static_cast<std::uint32_t>(offset);
  return AddSectorsIn(layout.wide, layout.clusterBase, static_cast<std::int64_t>(offset));
}

std::uint8_t FatEntryWidth(const VolumeLayout& layout) { return layout.kind == kFat32 ? 4 : 2; }

FatEntryPlace FatEntryOf(const VolumeLayout& layout, std::uint32_t cluster) {
  // The product needs 64 bits: cluster 40000000h times 4 would wrap to 0 in 32.
  std::uint64_t offset = static_cast<std::uint64_t>(FatEntryWidth(layout)) * cluster;
  return {layout.fatStart + static_cast<std::int64_t>(offset / kSectorSize),
          static_cast<std::uint16_t>(offset % kSectorSize)};
}

void MoveToFatEntry(Program& program, FatEntryPlace place) {
  ReadSector(program, WrapSector(place.sector, program.drive.Wide()), true);
  ViewerState& v = program.viewer;
  v.cursorOffset = place.byte;
  // Rounds down to a 16-byte line: byte 88 gives 80, while byte 510 gives 496 and is held at 192.
  v.topOffset = static_cast<std::uint16_t>(std::min(place.byte & ~15, 192));
  v.editMode = kHexEditing;
}

}  // namespace glim2
