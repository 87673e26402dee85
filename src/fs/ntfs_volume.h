// The geometry an NTFS boot sector gives: the cluster size, the volume's
// extent, where $MFT and $MFTMirr begin and how large file and index records
// are; and the way from a stream's byte to the volume, through its runs.
// Sector numbers here are the drive's 512-byte sectors.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fs/ntfs_record.h"

namespace glim2 {

// Records are read whole; a size outside this bound is not taken from a boot sector.
constexpr std::uint32_t kMaxNtfsRecordBytes = 65536;
constexpr std::uint32_t kDefaultFileRecordBytes = 1024;
constexpr std::uint32_t kDefaultIndexRecordBytes = 4096;
// The largest cluster the format allows.
constexpr std::uint64_t kMaxNtfsClusterBytes = 2 * 1024 * 1024;

struct NtfsGeometry {
  std::uint32_t bytesPerSector = 0;
  std::uint64_t clusterBytes = 0;  // 0 when the fields give none
  std::uint64_t volumeBytes = 0;   // the total sectors field, in bytes
  std::uint64_t clusterCount = 0;
  std::uint64_t mftCluster = 0;
  std::uint64_t mftMirrCluster = 0;
  std::uint32_t fileRecordBytes = 0;  // 0 when the field gives none within bounds
  std::uint32_t indexRecordBytes = 0;

  // The clusters can be found on the drive: a sector size of 512 to 4096
  // bytes, a cluster of up to 2 MiB, $MFT and $MFTMirr inside the volume.
  bool Usable() const;
  std::uint64_t DriveSectorsPerCluster() const { return clusterBytes / 512; }
};
NtfsGeometry NtfsGeometryOf(std::span<const std::uint8_t> bootSector);

// The record size that a "clusters per record" byte gives: n clusters, or
// 2^-n bytes when the byte is negative; 0 when that lies outside 512 to
// kMaxNtfsRecordBytes or is no multiple of 512.
std::uint32_t NtfsRecordBytes(std::uint8_t clustersPerRecord, std::uint64_t clusterBytes);

// The byte of the volume that holds byte `streamByte` of a stream with these
// runs; none in a hole or past the runs.
std::optional<std::uint64_t> VolumeByteOf(const std::vector<NtfsRun>& runs, std::uint64_t clusterBytes,
                                          std::uint64_t streamByte);

}  // namespace glim2
