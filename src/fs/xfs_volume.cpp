/*
 * Maps XFS block and inode numbers to drive sectors and reads what lies there. ReadXfsSuperblock
 * fetches and decodes the superblock, XfsVolumeOf condenses it into an XfsVolume, and the
 * remaining functions take that volume as their only state. Unsound geometry leaves `firstSector`
 * at -1, so Valid() is false and the sector lookups answer -1, which the read functions turn into
 * kStatusSectorNotFound. Block numbers are sparse: the AG sits above `agBlockLog` bits, and they
 * have to be made linear before they become sectors.
 */
#include "fs/xfs_volume.h"

#include <algorithm>

#include "fs/xfs_fields.h"

namespace glim2 {
namespace {

// The problems that make address arithmetic meaningless. Others, such as a CRC mismatch or a bad
// root inode, do not keep the volume from being used.
constexpr XfsProblem kGeometryProblems[] = {XfsProblem::kBadBlockSize,  XfsProblem::kBadSectorSize,
                                            XfsProblem::kBadInodeSize,  XfsProblem::kBadInodesPerBlock,
                                            XfsProblem::kBadAgGeometry, XfsProblem::kBadDirBlockSize};
// A read of more than this many bytes is no structure of the format's.
constexpr std::uint64_t kMaxReadBytes = 1u << 20;

// Mask(10) is 1023. A shift by 64 would be undefined, hence the separate case.
std::uint64_t Mask(unsigned bits) { return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

}  // namespace

// The features, root inode and UUID are filled in before the geometry is judged, so they are there
// even when the volume comes back invalid.
XfsVolume XfsVolumeOf(const XfsSuperblock& s, SectorNumber superblockSector) {
  XfsVolume v;
  v.v5 = s.V5();
  v.ftype = s.HasFtype();
  v.bigtime = s.Bigtime();
  v.nrext64 = s.Nrext64();
  v.sparseInodes = v.v5 && (s.featuresIncompat & xfs::kIncompatSparseInodes);
  v.rootInode = s.rootInode;
  v.uuid = v.v5 && (s.featuresIncompat & xfs::kIncompatMetaUuid) ? s.metaUuidBytes : s.uuidBytes;
  // A superblock that could not be read has none of these codes and passes, but its block size of
  // 0 still makes Valid() false.
  for (XfsProblem p : kGeometryProblems)
    if (std::find(s.problems.begin(), s.problems.end(), p) != s.problems.end()) return v;
  if (superblockSector < 0) return v;
  v.firstSector = superblockSector;
  v.blockSize = s.blockSize;
  v.sectorSize = s.sectorSize;
  v.dataBlocks = s.dataBlocks;
  v.agBlocks = s.agBlocks;
  v.agCount = s.agCount;
  v.agBlockLog = s.agBlockLog;
  v.inodeSize = s.inodeSize;
  v.inodesPerBlockLog = s.inodesPerBlockLog;
  v.dirBlockSize = s.blockSize << s.dirBlockLog;
  // Volumes past 2^63 bytes are past any drive: the end is kept at the limit.
  const std::uint64_t sectors = v.dataBlocks * v.SectorsPerBlock();
  // The bound of 2^48 blocks keeps the sector count far from overflow, and XfsAgBlockSector
  // refuses blocks past the same bound. From sector 2048, 1000 blocks of 8 sectors end at 2048 +
  // 8000 - 1 = 10047.
  const bool fits = v.dataBlocks < (std::uint64_t{1} << 48) && sectors != 0;
  v.lastSector = fits ? v.firstSector + static_cast<SectorNumber>(sectors) - 1 : INT64_MAX;
  return v;
}

// Two reads are needed because the sector size is known only from the first 512 bytes.
XfsSuperblock ReadXfsSuperblock(DiskServices& disk, SectorNumber sector) {
  std::vector<std::uint8_t> bytes(kSectorSize);
  if (sector < 0 || disk.ReadSectors(sector, 1, bytes.data()) != kStatusOk) {
    XfsSuperblock s;
    s.problems.push_back(XfsProblem::kUnreadable);
    return s;
  }
  const std::uint64_t size = ReadBe(bytes, xfs::kSbSectSize);
  // The size is still unchecked here, so it is limited before it decides an allocation. A value of
  // 4096 leads to a second read of 8 sectors from the same start; one that fails the test leaves
  // the 512 bytes, and the decoder judges it.
  if (size > kSectorSize && size <= (1u << xfs::kMaxSectLog) && size % kSectorSize == 0) {
    std::vector<std::uint8_t> whole(size);
    // A sector that cannot be read whole leaves the first 512 bytes, and the CRC unchecked.
    if (disk.ReadSectors(sector, static_cast<std::uint32_t>(size / kSectorSize), whole.data()) == kStatusOk)
      bytes = std::move(whole);
  }
  return DecodeXfsSuperblock(bytes);
}

// Splits without checking against the volume. With an `agBlockLog` of 10, block 5000 is AG 4,
// block 904. An AG too large for 32 bits is held at UINT32_MAX, as plain truncation could turn it
// into a small, valid-looking one.
XfsAgBlock XfsSplitFsBlock(const XfsVolume& v, std::uint64_t fsBlock) {
  const std::uint64_t ag = v.agBlockLog >= 64 ? 0 : fsBlock >> v.agBlockLog;
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(ag, UINT32_MAX)),
          static_cast<std::uint32_t>(fsBlock & Mask(v.agBlockLog))};
}

std::uint64_t XfsLinearBlock(const XfsVolume& v, std::uint64_t fsBlock) {
  if (!v.Valid()) return UINT64_MAX;
  const XfsAgBlock at = XfsSplitFsBlock(v, fsBlock);
  // Numbers have gaps where `agBlocks` is no power of two. With 1000 blocks per AG and a log of
  // 10, block 2053 is AG 2, block 5, so linear 2005, while 1000 to 1023 name nothing.
  if ((fsBlock >> v.agBlockLog) >= v.agCount || at.block >= v.agBlocks) return UINT64_MAX;
  const std::uint64_t linear = std::uint64_t{at.ag} * v.agBlocks + at.block;
  // The last AG may be shorter than `agBlocks`, so the total is checked as well.
  return linear < v.dataBlocks ? linear : UINT64_MAX;
}

SectorNumber XfsAgBlockSector(const XfsVolume& v, std::uint32_t ag, std::uint32_t agBlock) {
  if (!v.Valid() || ag >= v.agCount || agBlock >= v.agBlocks) return -1;
  const std::uint64_t linear = std::uint64_t{ag} * v.agBlocks + agBlock;
  if (linear >= v.dataBlocks || linear >= (std::uint64_t{1} << 48)) return -1;
  return v.firstSector + static_cast<SectorNumber>(linear * v.SectorsPerBlock());
}

SectorNumber XfsFsBlockSector(const XfsVolume& v, std::uint64_t fsBlock) {
  // The AG is tested at its full 64 bits, before the split narrows it.
  if (!v.Valid() || (fsBlock >> v.agBlockLog) >= v.agCount) return -1;
  const XfsAgBlock at = XfsSplitFsBlock(v, fsBlock);
  return XfsAgBlockSector(v, at.ag, at.block);
}

SectorNumber XfsAgHeaderSector(const XfsVolume& v, std::uint32_t ag, int index) {
  const SectorNumber first = XfsAgBlockSector(v, ag, 0);
  if (first < 0 || index < 0 || index > 3) return -1;
  // The headers are spaced by the volume's sector size, not its block size: with 4096-byte
  // sectors, index 2 lies 16 drive sectors in.
  const SectorNumber at = first + index * static_cast<SectorNumber>(v.sectorSize / kSectorSize);
  return at <= v.lastSector ? at : -1;
}

// With logs of 10 and 4 and 256-byte inodes, inode 16645 is AG 1, block 16, index 5; its offset of
// 1280 gives sector 2 of the block and byte 256. For a valid volume the AG, block and index are
// filled in even if `sector` stays -1.
XfsInodePlace LocateXfsInode(const XfsVolume& v, std::uint64_t inode) {
  XfsInodePlace place;
  if (!v.Valid()) return place;
  const unsigned shift = v.agBlockLog + v.inodesPerBlockLog;
  place.index = static_cast<std::uint32_t>(inode & Mask(v.inodesPerBlockLog));
  place.agBlock = static_cast<std::uint32_t>((inode >> v.inodesPerBlockLog) & Mask(v.agBlockLog));
  const std::uint64_t ag = shift >= 64 ? 0 : inode >> shift;
  place.ag = static_cast<std::uint32_t>(std::min<std::uint64_t>(ag, UINT32_MAX));
  const SectorNumber block = ag < v.agCount ? XfsAgBlockSector(v, place.ag, place.agBlock) : -1;
  if (block < 0) return place;
  const std::uint64_t offset = std::uint64_t{place.index} * v.inodeSize;
  place.sector = block + static_cast<SectorNumber>(offset / kSectorSize);
  place.byte = static_cast<std::uint32_t>(offset % kSectorSize);
  return place;
}

// The reverse of LocateXfsInode, without range checks: an `index` too large for its bits would run
// into the block number.
std::uint64_t XfsInodeNumber(const XfsVolume& v, std::uint32_t ag, std::uint32_t agBlock, std::uint32_t index) {
  return (std::uint64_t{ag} << (v.agBlockLog + v.inodesPerBlockLog)) | (std::uint64_t{agBlock} << v.inodesPerBlockLog) |
         index;
}

std::uint8_t ReadXfsBlocks(DiskServices& disk, const XfsVolume& v, std::uint64_t fsBlock, std::uint32_t count,
                           std::vector<std::uint8_t>& bytes) {
  const SectorNumber first = XfsFsBlockSector(v, fsBlock);
  const XfsAgBlock at = XfsSplitFsBlock(v, fsBlock);
  // A run must end within its AG, because the block numbers after it do not continue on the drive.
  // The size limit allows 256 blocks of 4096 bytes and is tested before the buffer is allocated. A
  // refused request leaves `bytes` as it was.
  if (first < 0 || count == 0 || std::uint64_t{count} * v.blockSize > kMaxReadBytes ||
      std::uint64_t{at.block} + count > v.agBlocks ||
      first + static_cast<SectorNumber>(count) * v.SectorsPerBlock() - 1 > v.lastSector)
    return kStatusSectorNotFound;
  bytes.assign(std::size_t{count} * v.blockSize, 0);
  return disk.ReadSectors(first, count * v.SectorsPerBlock(), bytes.data());
}

std::uint8_t ReadXfsSector(DiskServices& disk, const XfsVolume& v, SectorNumber sector,
                           std::vector<std::uint8_t>& bytes) {
  if (!v.Valid() || sector < v.firstSector ||
      sector + static_cast<SectorNumber>(v.sectorSize / kSectorSize) - 1 > v.lastSector)
    return kStatusSectorNotFound;
  bytes.assign(v.sectorSize, 0);
  return disk.ReadSectors(sector, v.sectorSize / kSectorSize, bytes.data());
}

// Reads into a buffer of its own, so `bytes` changes only on success.
std::uint8_t ReadXfsInodeBytes(DiskServices& disk, const XfsVolume& v, std::uint64_t inode,
                               std::vector<std::uint8_t>& bytes) {
  const XfsInodePlace place = LocateXfsInode(v, inode);
  if (place.sector < 0) return kStatusSectorNotFound;
  // Rounds up to whole sectors: a 256-byte inode at byte 256 needs (256 + 256 + 511) / 512 = 1.
  const std::uint32_t sectors = (place.byte + v.inodeSize + kSectorSize - 1) / kSectorSize;
  std::vector<std::uint8_t> whole(std::size_t{sectors} * kSectorSize);
  if (std::uint8_t status = disk.ReadSectors(place.sector, sectors, whole.data()); status != kStatusOk) return status;
  bytes.assign(whole.begin() + place.byte, whole.begin() + place.byte + v.inodeSize);
  return kStatusOk;
}

}  // namespace glim2
