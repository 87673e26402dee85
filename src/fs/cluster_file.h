// The extents of a file of a FAT or exFAT volume, from what its directory
// entry says: the FAT chain from the first cluster cut to the size (a FAT
// folder: its whole chain, whole clusters), the clusters one after another
// (an exFAT stream without a FAT chain, or a deleted file, whose chain is
// gone), and zeros past what exFAT calls the valid data length.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/file_extents.h"
#include "fs/volume_layout.h"

namespace glim2 {

struct ClusterFile {
  std::uint32_t firstCluster = 0;
  std::uint64_t size = 0;  // the file's bytes (exFAT: the data length)
  // exFAT: the bytes written; the rest of the size reads as zeros.
  std::uint64_t validSize = std::numeric_limits<std::uint64_t>::max();
  bool folder = false;      // FAT: the chain to its end mark, whatever the size
  bool noFatChain = false;  // exFAT: the clusters follow one another
  bool deleted = false;
};

// A FAT short entry's file (cluster 0 of a folder is the root directory).
ClusterFile FatEntryFile(std::uint32_t firstCluster, std::uint32_t size, bool directory, bool deleted);
// An exFAT stream extension's file.
ClusterFile ExFatStreamFile(std::uint32_t firstCluster, std::uint64_t dataLength, std::uint64_t validDataLength,
                            bool noFatChain, bool deleted);

// The extents of `file` in `volume` on a drive of `driveSectors` sectors. The
// FAT (and for a deleted exFAT file the allocation bitmap) is read as they
// are taken.
std::unique_ptr<ExtentSource> ClusterFileExtents(DiskServices& disk, SectorNumber driveSectors,
                                                 const DrawnVolume& volume, const ClusterFile& file);

}  // namespace glim2
