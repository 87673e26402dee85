/*
 * Derives cluster and record sizes from an NTFS boot sector and maps a stream's byte to the
 * volume's. NtfsGeometryOf takes the fields as they stand and leaves 0 where a size cannot be
 * derived, so Usable has to be asked before its cluster numbers are relied on.
 */
#include "fs/ntfs_volume.h"

#include <bit>

#include "fs/boot_sector_fields.h"
#include "fs/ntfs_fields.h"

namespace glim2 {

bool NtfsGeometry::Usable() const {
  const bool sectorSize =
      bytesPerSector >= 512 && bytesPerSector <= 4096 && std::has_single_bit(bytesPerSector);
  // A clusterCount of 0 fails both comparisons, so a volume without clusters is refused as well.
  return sectorSize && clusterBytes != 0 && clusterBytes <= kMaxNtfsClusterBytes && mftCluster < clusterCount &&
         mftMirrCluster < clusterCount;
}

std::uint32_t NtfsRecordBytes(std::uint8_t clustersPerRecord, std::uint64_t clusterBytes) {
  const auto n = static_cast<std::int8_t>(clustersPerRecord);
  // F6h is -10 and gives 2^10 = 1024 bytes; 1 with 4096-byte clusters gives 4096. The bound of -32
  // keeps the shift defined.
  std::uint64_t bytes = n > 0 ? n * clusterBytes : n < 0 && n > -32 ? std::uint64_t{1} << -n : 0;
  return bytes >= 512 && bytes <= kMaxNtfsRecordBytes && bytes % 512 == 0 ? static_cast<std::uint32_t>(bytes) : 0;
}

NtfsGeometry NtfsGeometryOf(std::span<const std::uint8_t> b) {
  NtfsGeometry g;
  g.bytesPerSector = ReadLe(b, boot::kBytesPerSector);
  // Clusters above 64 KiB keep their sectors as a negative power of two.
  const std::uint32_t perCluster = ReadLe(b, boot::kSectorsPerCluster);
  // F4h is 244: 256 - 244 = 12, so 4096 sectors, or 2 MiB at 512 bytes each.
  const std::uint64_t sectors = perCluster <= 0x80      ? perCluster
                                : 256 - perCluster < 32 ? 1ull << (256 - perCluster)
                                                        : 0;
  g.clusterBytes = sectors * g.bytesPerSector;
  g.volumeBytes = ReadLe64(b, ntfs::kTotalSectors) * g.bytesPerSector;
  if (g.clusterBytes != 0) g.clusterCount = g.volumeBytes / g.clusterBytes;
  g.mftCluster = ReadLe64(b, ntfs::kMftCluster);
  g.mftMirrCluster = ReadLe64(b, ntfs::kMftMirrCluster);
  g.fileRecordBytes =
      NtfsRecordBytes(static_cast<std::uint8_t>(ReadLe(b, ntfs::kClustersPerFileRecord)), g.clusterBytes);
  g.indexRecordBytes =
      NtfsRecordBytes(static_cast<std::uint8_t>(ReadLe(b, ntfs::kClustersPerIndexRecord)), g.clusterBytes);
  return g;
}

std::optional<std::uint64_t> VolumeByteOf(const std::vector<NtfsRun>& runs, std::uint64_t clusterBytes,
                                          std::uint64_t streamByte) {
  if (clusterBytes == 0) return std::nullopt;
  const std::uint64_t vcn = streamByte / clusterBytes;
  for (const NtfsRun& run : runs) {
    const auto first = static_cast<std::uint64_t>(run.vcn);
    // The order matters: `vcn - first` is unsigned and would wrap for a run that begins later.
    if (run.vcn < 0 || vcn < first || vcn - first >= run.length) continue;
    if (run.sparse) return std::nullopt;
    // With 4096-byte clusters and a run at VCN 10, LCN 100, byte 45061 is byte 5 of VCN 11: 101 *
    // 4096 + 5 = 413701.
    return (static_cast<std::uint64_t>(run.lcn) + (vcn - first)) * clusterBytes + streamByte % clusterBytes;
  }
  return std::nullopt;
}

}  // namespace glim2
