// Who owns each sector of a volume: runs of drive sectors, each given to a
// file (its path, and the byte of the file the run begins with) or to one of
// the file system's own structures (its name), and the runs a deleted file's
// clusters would cover, which answer only for sectors no other run holds.
// Runs, never clusters: the map's size follows the fragments, not the volume.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/sector_number.h"
#include "fs/file_extents.h"

namespace glim2 {

struct OwnerRun {
  SectorNumber first = 0;
  SectorNumber end = 0;        // one past the last
  std::uint32_t owner = 0;     // into OwnerMap::owners
  std::uint64_t fileByte = 0;  // of a file: its byte at `first`
};

struct Owner {
  std::string name;  // code page 866: a file's path, or the structure's name
  bool file = false;
  std::uint64_t size = 0;         // a file's bytes
  std::uint32_t recordBytes = 0;  // $MFT: each record of this many bytes is told by number
};

struct OwnerMap {
  std::vector<Owner> owners;
  std::vector<OwnerRun> runs;                       // sorted by Seal
  std::vector<OwnerRun> deleted;                    // the same for deleted files' clusters
  SectorNumber longestRun = 0, longestDeleted = 0;  // bound how far back a lookup looks

  std::uint32_t Add(Owner owner);
  // Sorts the runs so that Find answers in log time.
  void Seal();
};

struct OwnerAnswer {
  const Owner* owner = nullptr;    // null: no run holds the sector
  std::uint64_t fileByte = 0;      // of a file: the sector's first byte in it
  std::uint64_t others = 0;        // further owners of the same sector (hard links, reflinks)
  const Owner* deleted = nullptr;  // where no owner: a deleted file whose clusters would cover it
};
OwnerAnswer FindOwner(const OwnerMap& map, SectorNumber sector);

// The byte of a file at `sector`'s start, where its extents hold the sector:
// whole units (clusters, blocks) of `unit` sectors, as the map keeps them.
std::optional<std::uint64_t> FileByteAt(ExtentSource& extents, SectorNumber sector, SectorNumber unit);

}  // namespace glim2
