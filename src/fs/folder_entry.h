// One row of a folder as every file system's folder reader gives it: the
// name twice (for the screen and for a host file), size, last change and
// access, kind, whether the entry is deleted, and the number that locates
// the file in its volume (first cluster, record, inode). No screen words.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sector_number.h"

namespace glim2 {

enum class FolderEntryKind : std::uint8_t { kFile, kFolder, kLink, kOther };

struct FolderEntry {
  std::string name;      // code page 866, "?" for what it lacks
  std::string hostName;  // UTF-8 (ext: the bytes as stored), every character kept
  std::uint64_t size = 0;
  // Seconds since 1970 as the volume records them (FAT and exFAT: local time
  // taken as it stands); none where the entry keeps no time.
  std::optional<std::int64_t> modified;
  std::optional<std::int64_t> accessed;
  FolderEntryKind kind = FolderEntryKind::kFile;
  bool deleted = false;
  bool dots = false;           // "." or "..": the folder itself or its parent
  std::uint64_t number = 0;    // first cluster (FAT, exFAT), record (NTFS), inode (ext)
  std::uint16_t sequence = 0;  // NTFS: the record's sequence number the entry names
  // FAT and exFAT: what the clusters need besides the first.
  std::uint64_t validSize = 0;
  bool noFatChain = false;
  // The drive sector that holds the entry itself (-1 where the record or inode holds it).
  SectorNumber entrySector = -1;

  bool Folder() const { return kind == FolderEntryKind::kFolder; }
};

struct FolderListing {
  std::vector<FolderEntry> entries;   // in the order the folder keeps them
  std::vector<std::string> problems;  // code page 866: what could not be read
};

}  // namespace glim2
