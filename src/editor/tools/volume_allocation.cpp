/*
 * Answers, for one sector, whether the volume's own allocation data counts it as used. The visitor
 * picks an overload by the volume's geometry; it turns the drive sector into the cluster or block
 * number that file system counts in, then looks that unit up on disk. An empty result means the
 * question could not be settled, so callers must keep it apart from false, which means free. No
 * result is held between calls: each question reads its metadata through the disk services again.
 */
#include "editor/tools/volume_allocation.h"

#include <algorithm>

#include "editor/program.h"
#include "fs/exfat_bitmap.h"
#include "fs/ext_block_use.h"
#include "fs/fat_chain.h"
#include "fs/ntfs_cluster_use.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_mft.h"
#include "fs/xfs_ag_btree.h"
#include "fs/xfs_ag_headers.h"

namespace glim2 {
namespace {

// The volume's $Bitmap file is always record 6 of the MFT.
constexpr std::uint64_t kNtfsBitmapRecord = 6;

struct Allocation {
  Program& program;
  const Volume& volume;
  SectorNumber sector;

  std::optional<bool> operator()(const DrawnVolume& v) const {
    const VolumeLayout& l = v.layout;
    const SectorNumber heap = ClusterFirstSector(l, 2);
    if (l.sectorsPerCluster == 0 || sector < heap) return std::nullopt;
    // Clusters are numbered from 2. With the heap at sector 1000 and 8 sectors per cluster, sector
    // 1017 gives 2 + 17 / 8 = cluster 4. The 64-bit result is checked against the last cluster
    // before it is narrowed, so a sector far past the end cannot wrap onto a valid number.
    const std::uint64_t cluster = 2 + static_cast<std::uint64_t>(sector - heap) / l.sectorsPerCluster;
    std::optional<std::uint32_t> last = LastCluster(l);
    if (!last || cluster > *last) return std::nullopt;
    const auto c = static_cast<std::uint32_t>(cluster);
    // exFAT's FAT leaves a file without a chain at 0: only its bitmap tells.
    if (l.kind == kExFat) return ExFatBitmap(program.disk, program.drive.totalSectors, v).InUse(c);
    FatReader fat(program.disk, program.drive.totalSectors, l);
    std::optional<std::uint32_t> entry = fat.Entry(c);
    if (!entry) return std::nullopt;
    // Zero alone means free; end-of-chain and bad-cluster marks are nonzero and count as in use.
    return *entry != 0;
  }

  std::optional<bool> operator()(const NtfsGeometry& g) const {
    const NtfsPlace place{volume.firstSector, g, program.drive.totalSectors};
    const MftRuns mft = ReadMftRuns(program.disk, place);
    std::optional<NtfsRecordRead> bitmap = ReadNtfsRecordAt(program.disk, place, mft, kNtfsBitmapRecord);
    if (!bitmap) return std::nullopt;
    return NtfsClustersInUse(program.disk, place, std::move(bitmap->bytes))(sector, 1);
  }

  std::optional<bool> operator()(const ExtVolume& v) const { return ExtBlocksInUse(program.disk, v)(sector, 1); }

  // In use unless a record of the by-block free-space tree of its group holds it.
  std::optional<bool> operator()(const XfsVolume& v) const {
    const SectorNumber perBlock = v.SectorsPerBlock();
    if (v.agBlocks == 0 || perBlock <= 0 || sector < v.firstSector) return std::nullopt;
    // With 1000 blocks per group, block 2500 of the volume is block 500 of group 2.
    const std::uint64_t block = static_cast<std::uint64_t>(sector - v.firstSector) / perBlock;
    const auto ag = static_cast<std::uint32_t>(block / v.agBlocks);
    const auto agBlock = static_cast<std::uint32_t>(block % v.agBlocks);
    if (ag >= v.agCount) return std::nullopt;
    const SectorNumber at = XfsAgHeaderSector(v, ag, 1);
    const auto sectors = static_cast<std::uint32_t>(std::max<SectorNumber>(1, v.sectorSize / kSectorSize));
    std::vector<std::uint8_t> bytes(std::size_t{sectors} * kSectorSize);
    if (at < 0 || program.disk.ReadSectors(at, sectors, bytes.data()) != kStatusOk) return std::nullopt;
    const XfsAgf agf = DecodeXfsAgf(bytes, v, ag);
    // The start is compared first so that the unsigned subtraction cannot wrap; an extent of 4
    // blocks at 10 covers 10 to 13.
    for (const XfsFreeExtent& e :
         ReadXfsAgTree(program.disk, v, XfsAgTree::kByBlock, ag, agf.bnoRoot, agf.bnoLevel).freeExtents)
      if (agBlock >= e.startBlock && agBlock - e.startBlock < e.blockCount) return false;
    return true;
  }
};

}  // namespace

std::optional<bool> MarkedInUse(Program& program, const Volume& volume, SectorNumber sector) {
  return std::visit(Allocation{program, volume, sector}, volume.geometry);
}

}  // namespace glim2
