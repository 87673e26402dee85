// What the walks of a volume's files leave to keep for the run, per volume
// (by its first sector): NTFS's runs of $MFT and the deleted files found by
// one scan of its records, and the map of who owns each sector. A write to the volume drops what is kept of it.
#pragma once
#include <functional>
#include <map>
#include <optional>

#include "base/sector_number.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_mft_scan.h"
#include "fs/owner_map.h"

namespace glim2 {

struct NtfsWalk {
  NtfsPlace place;
  MftRuns mft;
  std::optional<NtfsDeletedRecords> deleted;  // none until scanned, or when the scan was stopped
};

struct Program;

struct VolumeWalks {
  std::map<SectorNumber, NtfsWalk> ntfs;
  std::map<SectorNumber, OwnerMap> owners;  // the map of owners, made by the first question on a volume
  // Work done while the program waits for the next key (and stopped by it):
  // the map of owners after a first answer found without it.
  std::function<void(Program&)> whileIdle;
};

// What is kept of every remembered volume that holds `sector`, dropped: a
// write there may have changed any of it.
void DropWalksHolding(Program& program, SectorNumber sector);

}  // namespace glim2
