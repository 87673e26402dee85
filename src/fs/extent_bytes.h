// A file's bytes read whole through its extents, for the structures that are
// read as one piece (a folder): bounded, so that a damaged size or a chain
// that runs on reads no more than `limit` bytes. The drive sector of each
// 512 bytes read is kept beside them.
#pragma once
#include <cstdint>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/file_extents.h"

namespace glim2 {

struct ExtentBytes {
  std::vector<std::uint8_t> bytes;
  std::vector<SectorNumber> sectors;  // one per 512 bytes, -1 for zeros and bytes kept in a record
  bool readFailed = false;            // a sector could not be read: the bytes end before it
};

ExtentBytes ReadExtentBytes(DiskServices& disk, ExtentSource& extents, std::uint64_t limit);

}  // namespace glim2
