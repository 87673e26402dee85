// The file that holds one sector of an ext volume, found without the map of
// owners, as ifind -d finds an inode: the inode tables read in order, each
// inode's extents looked at, the search stopped at the first that holds the
// sector; then the file's path from a folder that lists it (the folders
// before its inode, the nearest first) and the folders' ".." entries.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "base/sector_number.h"
#include "fs/ext_volume.h"

namespace glim2 {

struct Program;

struct ExtOwnerFound {
  bool held = true;        // false: no inode holds the sector, deleted or not
  std::string path;        // code page 866, from the root
  std::uint64_t size = 0;  // the file's bytes
  std::uint64_t fileByte = 0;
  std::uint64_t others = 0;  // the inode's further names (hard links)
};

// None where this search does not decide: a deleted inode's extents hold the
// sector and no inode in use does, a reserved inode other than the root's
// holds it, or the path is not found; the map of owners answers those.
std::optional<ExtOwnerFound> FindExtOwner(Program& program, const ExtVolume& volume, SectorNumber sector);

}  // namespace glim2
