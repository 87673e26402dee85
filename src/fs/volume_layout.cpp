#include "fs/volume_layout.h"

#include <algorithm>

#include "fs/boot_sector_fields.h"
#include "fs/exfat_fields.h"

namespace glim2 {

VolumeKind ChooseVolumeKind(std::span<const std::uint8_t> bootSector) {
  if (GlyphText(bootSector, exfat::kFileSystemName) == "EXFAT   ") return kExFat;
  if (ReadLe(bootSector, boot::kOemName.offset, 2) == ('N' | 'T' << 8)) return kNtfs;
  if (ReadLe(bootSector, boot::kSectorsPerFat16) == 0) return kFat32;
  return kFat1216;
}

namespace {

// FAT12/16 volumes of fewer clusters than this have 12-bit entries.
constexpr std::uint32_t kFat16MinClusters = 4085;

// The offsets of exFAT count from its boot sector as FAT's reserved sectors
// do, in the volume's own sectors (512 to 4096 bytes): they become the
// drive's 512-byte sectors here. A size outside that range counts as 512.
VolumeLayout ExFatLayoutOf(std::span<const std::uint8_t> b, SectorNumber sector, bool wide) {
  VolumeLayout layout;
  layout.wide = wide;
  layout.kind = kExFat;
  layout.bootSector = sector;
  std::uint32_t unitShift = exfat::UnitShift(b);
  auto drive = [&](std::uint64_t sectors) { return static_cast<std::int64_t>(sectors << unitShift); };
  layout.fatStart = AddSectorsIn(wide, sector, drive(ReadLe(b, exfat::kFatOffset)));
  layout.fatSectors = static_cast<std::uint64_t>(drive(ReadLe(b, exfat::kFatLength)));
  layout.fatEnd = AddSectorsIn(wide, layout.fatStart,
                               ReadLe(b, exfat::kNumberOfFats) * static_cast<std::int64_t>(layout.fatSectors));
  // A cluster the field cannot mean (2^32 sectors and beyond) has no size.
  std::uint32_t shift = ReadLe(b, exfat::kSectorsPerClusterShift) + unitShift;
  layout.sectorsPerCluster = shift < 32 ? 1u << shift : 0;
  layout.clusterBase = AddSectorsIn(wide, AddSectorsIn(wide, sector, drive(ReadLe(b, exfat::kClusterHeapOffset))),
                                    -2 * std::int64_t{layout.sectorsPerCluster});
  layout.clusterCount = ReadLe(b, exfat::kClusterCount);
  return layout;
}

// A FAT volume counts in its own sectors too: reserved sectors, sectors per
// FAT and per cluster, the root directory and the total. Sectors of 1024,
// 2048 or 4096 bytes are 2, 4 or 8 of the drive's; any other size counts as
// 512, as the field stood for before such volumes.
std::uint32_t FatUnitShift(std::span<const std::uint8_t> b) {
  switch (ReadLe(b, boot::kBytesPerSector)) {
    case 1024:
      return 1;
    case 2048:
      return 2;
    case 4096:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

VolumeLayout LayoutOf(std::span<const std::uint8_t> b, VolumeKind kind, SectorNumber sector, bool wide) {
  if (kind == kExFat) return ExFatLayoutOf(b, sector, wide);
  VolumeLayout layout;
  layout.wide = wide;
  layout.kind = kind;
  layout.bootSector = sector;
  // Counts of the volume's own sectors, in the drive's: with 512-byte
  // sectors each stays the 32-bit value the field gives.
  const std::uint32_t unit = FatUnitShift(b);
  auto drive = [unit](std::uint32_t sectors) { return unit == 0 ? sectors : std::uint64_t{sectors} << unit; };
  std::uint64_t reserved = drive(ReadLe(b, boot::kReservedSectors));
  layout.fatStart = AddSectorsIn(wide, sector, static_cast<std::int64_t>(reserved));
  std::uint64_t perFat = drive(ReadLe(b, kind == kFat32 ? boot::kSectorsPerFat32 : boot::kSectorsPerFat16));
  std::uint64_t fatArea =
      unit == 0 ? std::uint32_t(ReadLe(b, boot::kNumberOfFats) * perFat) : ReadLe(b, boot::kNumberOfFats) * perFat;
  layout.fatEnd = AddSectorsIn(wide, layout.fatStart, static_cast<std::int64_t>(fatArea));
  layout.fatSectors = perFat;
  layout.sectorsPerCluster = static_cast<std::uint32_t>(drive(ReadLe(b, boot::kSectorsPerCluster)));
  layout.clusterBase = layout.fatEnd;
  std::uint64_t rootSectors = 0;
  if (kind == kFat1216) {
    // A bytes-per-sector field of 0 counts no root directory rather than divide by it.
    std::uint32_t bytesPerSector = ReadLe(b, boot::kBytesPerSector);
    std::uint32_t rootBytes = ReadLe(b, boot::kRootEntries) * 32u;
    if (bytesPerSector != 0) rootSectors = drive(rootBytes / bytesPerSector);
    layout.clusterBase = AddSectorsIn(wide, layout.clusterBase, static_cast<std::int64_t>(rootSectors));
  }
  layout.clusterBase = AddSectorsIn(wide, layout.clusterBase, -2 * static_cast<std::int64_t>(layout.sectorsPerCluster));
  // The data clusters, counted as the FAT type is told apart: what the total
  // leaves after the reserved sectors, the FATs and the root directory.
  std::uint64_t total = drive(FatTotalSectors(b));
  std::uint64_t before = reserved + fatArea + rootSectors;
  if (layout.sectorsPerCluster != 0 && total > before)
    layout.clusterCount = static_cast<std::uint32_t>((total - before) / layout.sectorsPerCluster);
  layout.fat12 = kind == kFat1216 && layout.clusterCount < kFat16MinClusters;
  return layout;
}

std::uint32_t FatTotalSectors(std::span<const std::uint8_t> b) {
  std::uint32_t total = ReadLe(b, boot::kTotalSectors16);
  return total != 0 ? total : ReadLe(b, boot::kTotalSectors32);
}

std::uint64_t VolumeSectors(std::span<const std::uint8_t> b) {
  // exFAT's sectors are 1 to 8 of the drive's, as in its layout.
  if (ChooseVolumeKind(b) == kExFat) return ReadLe64(b, exfat::kVolumeLength) << exfat::UnitShift(b);
  return std::uint64_t{FatTotalSectors(b)} << FatUnitShift(b);
}

std::uint32_t RootDirectoryCluster(std::span<const std::uint8_t> b, VolumeKind kind) {
  if (ChooseVolumeKind(b) == kExFat) return ReadLe(b, exfat::kFirstClusterOfRootDirectory);
  return kind == kFat32 ? ReadLe(b, boot::kRootCluster32) : 0;
}

DrawnVolume DrawnVolumeOf(const VolumeLayout& layout, std::span<const std::uint8_t> bootSector) {
  // Beyond any drive the program can address, so the sum cannot overflow.
  std::uint64_t sectors = std::min<std::uint64_t>(VolumeSectors(bootSector), std::uint64_t{1} << 62);
  return {layout, layout.bootSector + static_cast<std::int64_t>(sectors) - 1,
          RootDirectoryCluster(bootSector, static_cast<VolumeKind>(layout.kind))};
}

SectorNumber ClusterFirstSector(const VolumeLayout& layout, std::uint32_t cluster) {
  std::uint64_t offset = std::uint64_t{cluster} * layout.sectorsPerCluster;
  // Below 2^31 sectors the product wraps in 32 bits as the sum does.
  if (!layout.wide) offset = static_cast<std::uint32_t>(offset);
  return AddSectorsIn(layout.wide, layout.clusterBase, static_cast<std::int64_t>(offset));
}

std::uint8_t FatEntryBits(const VolumeLayout& layout) {
  if (layout.kind == kFat32 || layout.kind == kExFat) return 32;
  return layout.fat12 ? 12 : 16;
}

FatEntryPlace FatEntryOf(const VolumeLayout& layout, std::uint32_t cluster) {
  // Whole bytes: a FAT12 entry begins at byte 3N/2, rounded down.
  std::uint64_t offset = std::uint64_t{FatEntryBits(layout)} * cluster / 8;
  return {layout.fatStart + static_cast<std::int64_t>(offset / kSectorSize),
          static_cast<std::uint16_t>(offset % kSectorSize)};
}

}  // namespace glim2
