// The file that holds one sector of an NTFS volume, found without the map of
// owners, as ifind -d finds a record: the records of $MFT read in order, the
// runs of each record in use looked at, the search stopped at the first that
// holds the sector's cluster; then the path by the $FILE_NAME parents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/sector_number.h"
#include "fs/ntfs_volume.h"

namespace glim2 {

struct Program;

struct NtfsOwnerFound {
  bool held = true;        // false: no record holds the sector's cluster, in use or not
  std::string path;        // code page 866, from the root; a named stream's ":NAME" after it
  std::uint64_t size = 0;  // the stream's bytes
  std::uint64_t fileByte = 0;
  std::uint64_t others = 0;       // the record's further names (hard links)
  std::uint32_t recordBytes = 0;  // $MFT's own data: each record told by number
};

// None where this search does not decide: a record not in use holds the
// sector's cluster and none in use does, or the stream is one the map names
// otherwise (an attribute other than $DATA and the folder index, a piece in
// an extension record), or the path is not found; the map of owners answers
// those.
std::optional<NtfsOwnerFound> FindNtfsOwner(Program& program, SectorNumber volumeStart, const NtfsGeometry& geometry,
                                            SectorNumber sector);

}  // namespace glim2
