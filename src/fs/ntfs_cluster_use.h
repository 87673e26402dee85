// Which clusters of an NTFS volume are in use now, by $Bitmap (record 6's
// unnamed $DATA, a bit a cluster); what a deleted record's runs are checked
// against.
#pragma once
#include <cstdint>
#include <vector>

#include "disk/disk_services.h"
#include "fs/ntfs_mft.h"
#include "fs/taken_extents.h"

namespace glim2 {

// `record`: $Bitmap's record, fixups applied. True when the bitmap marks any
// cluster of the sectors in use; a bitmap that cannot be read marks none.
SectorsInUse NtfsClustersInUse(DiskServices& disk, const NtfsPlace& place, std::vector<std::uint8_t> record);
// Whether `inUse` marks any cluster of the runs (their holes aside) in use.
bool NtfsRunsInUse(const NtfsPlace& place, const std::vector<NtfsRun>& runs, const SectorsInUse& inUse);

}  // namespace glim2
