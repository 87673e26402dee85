// Records of an NTFS volume on the drive: the drive sectors of a stream's
// bytes through its runs, the runs of $MFT itself (from record 0, so that a
// fragmented MFT is followed), and reading a record whole. Sector numbers are
// the drive's, in its width.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/ntfs_volume.h"

namespace glim2 {

// An NTFS volume as the drive holds it.
struct NtfsPlace {
  SectorNumber bootSector = -1;
  NtfsGeometry geometry;
  SectorNumber totalSectors = 0;  // of the drive
};

// The first drive sector of cluster `lcn`; none outside the volume or the drive.
std::optional<SectorNumber> NtfsClusterSector(const NtfsPlace& place, std::uint64_t lcn);
// The drive sectors that hold `count` bytes (whole sectors) of a stream from
// byte `first` on; empty when a piece lies in a hole, past the runs or off the drive.
std::vector<SectorNumber> StreamSectors(const NtfsPlace& place, const std::vector<NtfsRun>& runs, std::uint64_t first,
                                        std::uint64_t count);
// Reads the sectors one by one into `bytes` (512 each); false when one fails.
bool ReadDriveSectors(DiskServices& disk, const std::vector<SectorNumber>& sectors, std::span<std::uint8_t> bytes);

// Beyond any attribute list a volume holds: a larger value is not read.
constexpr std::uint64_t kMaxAttributeListBytes = 1 << 20;
// The value of attribute `a` of the record in `bytes`: resident, or read
// through its runs up to its data size; none when that is past `limit` or a
// piece lies in a hole, off the volume or cannot be read.
std::optional<std::vector<std::uint8_t>> ReadAttributeValue(DiskServices& disk, const NtfsPlace& place,
                                                            std::span<const std::uint8_t> bytes, const NtfsAttribute& a,
                                                            std::uint64_t limit);

struct MftRuns {
  std::vector<NtfsRun> runs;
  std::vector<std::string> problems;  // code page 866
};
// The runs of the unnamed $DATA of record 0 at the MFT cluster, with the
// pieces its attribute list (resident or not) names in extension records.
MftRuns ReadMftRuns(DiskServices& disk, const NtfsPlace& place);
// The drive sectors of file record `number`; empty (with the reason in
// `problem`) when the runs end before it.
std::vector<SectorNumber> MftRecordSectors(const NtfsPlace& place, const MftRuns& mft, std::uint64_t number,
                                           std::string& problem);
// The number of the file record whose bytes hold drive sector `sector`, by
// the runs of $MFT; none where no run holds it.
std::optional<std::uint64_t> MftRecordHolding(const NtfsPlace& place, const MftRuns& mft, SectorNumber sector,
                                              std::uint32_t recordBytes);

}  // namespace glim2
