// The extents of a compressed NTFS stream: its runs taken a compression unit
// at a time (16 clusters, as the attribute's header says). A unit of clusters
// only is stored as it is, one of holes only is zeros, one of clusters and
// then holes holds LZNT1 data that is decompressed here.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "disk/disk_services.h"
#include "fs/file_extents.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_record.h"

namespace glim2 {

// The clusters of a compression unit the header of `a` gives (2 to the
// power of byte 22h); 0 when it gives none this reader takes.
std::uint32_t NtfsCompressionUnitClusters(std::span<const std::uint8_t> record, const NtfsAttribute& a,
                                          std::uint64_t clusterBytes);

// The stream's bytes, one unit an extent; a unit that cannot be read or does
// not decompress ends them (kUnitUnreadable, kUnitNotDecompressed) at its start.
std::unique_ptr<ExtentSource> NtfsCompressedExtents(DiskServices& disk, const NtfsPlace& place, const NtfsAttribute& a,
                                                    std::uint32_t unitClusters);

}  // namespace glim2
