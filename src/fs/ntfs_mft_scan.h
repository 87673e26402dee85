// One pass over every record of $MFT, in the order of its runs, read in large
// pieces: what the folder views need of it (the records not in use that a
// $FILE_NAME still places in a folder: deleted files the index has lost),
// kept per folder. The pass tells its progress and may be stopped.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "disk/disk_services.h"
#include "fs/folder_entry.h"
#include "fs/ntfs_mft.h"

namespace glim2 {

struct NtfsDeletedRecords {
  // Folder record -> its deleted files (the folder's sequence number matched).
  std::map<std::uint64_t, std::vector<FolderEntry>> byFolder;
  std::uint64_t records = 0;  // records passed
};

// Called every so many records with those done of the total; false stops the pass.
using ScanProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// None when stopped.
std::optional<NtfsDeletedRecords> ScanNtfsDeletedRecords(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                                         const ScanProgress& progress);

}  // namespace glim2
