// The folder reader of NTFS: a folder record's index of file names read in
// order, $INDEX_ROOT and then the nodes of $INDEX_ALLOCATION below each entry
// as the tree holds them (every node visited once, the depth bounded), and
// the entries of deleted files found in the slack of each node after the
// live ones. DOS names that stand beside a long name are left out.
#pragma once
#include <cstdint>
#include <optional>

#include "disk/disk_services.h"
#include "fs/folder_entry.h"
#include "fs/ntfs_file.h"
#include "fs/ntfs_mft.h"

namespace glim2 {

constexpr std::uint64_t kNtfsRootRecord = 5;

// Record `number` of the volume read whole, fixups applied, and decoded; none
// when the runs of $MFT do not place it or a sector fails.
std::optional<NtfsRecordRead> ReadNtfsRecordAt(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                               std::uint64_t number);

// The folder record a record's (or its base record's) $FILE_NAME names as its
// parent; none when the record is not read or names none.
std::optional<std::uint64_t> NtfsParentOf(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft,
                                          std::uint64_t record);

// Seconds since 1970 of a FILETIME.
std::int64_t NtfsUnixSeconds(std::uint64_t filetime);

// An index entry's file as a row (none for an entry whose key is lost, or a DOS name).
std::optional<FolderEntry> NtfsFolderEntryOf(const NtfsFileName& key, NtfsReference file, bool deleted);

// The folder of `record`; `deletedRecords` (the scan of $MFT's for this
// folder, or null) adds the deleted files only records still name. A deleted
// entry is left out where the folder lists the same name live, or the same
// file under that name already.
FolderListing ListNtfsFolder(DiskServices& disk, const NtfsPlace& place, const MftRuns& mft, std::uint64_t record,
                             const std::vector<FolderEntry>* deletedRecords = nullptr);

}  // namespace glim2
