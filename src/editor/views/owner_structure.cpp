/*
 * Chooses the view for the structure an owner lookup named and runs it. OwnerStructureView sorts
 * the cases: no volume leads to the drive's own tables, a path to a metafile's record, and
 * otherwise the geometry of the volume at the current sector picks the FAT, ext, XFS or NTFS
 * tests. A test that recognises nothing returns none and opens no view. Most views open through
 * At, which moves the viewer to the sector first, as the views take no sector themselves.
 */
#include "editor/views/owner_structure.h"

#include "base/le_fields.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_search.h"
#include "editor/views/boot_sector_view.h"
#include "editor/views/ext_group_view.h"
#include "editor/views/ext_inode_view.h"
#include "editor/views/ext_superblock_view.h"
#include "editor/views/ext_walk.h"
#include "editor/views/fat_table_view.h"
#include "editor/views/gpt_view.h"
#include "editor/views/mbr_view.h"
#include "editor/views/ntfs_record_view.h"
#include "editor/views/view_steps.h"
#include "editor/views/xfs_inode_view.h"
#include "editor/views/xfs_superblock_view.h"
#include "editor/views/xfs_walk.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_superblock.h"
#include "fs/ntfs_mft.h"
#include "fs/xfs_superblock.h"

namespace glim2 {
namespace {

constexpr Field kGptEntriesLba{72, 8}, kGptEntryCount{80, 4}, kGptEntrySize{84, 4};

// False for a sector outside the drive as well as for a failed read, so callers may pass a sector
// number unchecked.
bool Read(Program& program, SectorNumber sector, Sector& bytes) {
  return sector >= 0 && sector < program.drive.totalSectors &&
         program.disk.ReadSectors(sector, 1, bytes.data()) == kStatusOk;
}

// Opens `view` on `sector`.
ViewEnd At(Program& program, SectorNumber sector, ViewEnd (*view)(Program&)) {
  // The jump must come first: the view gets only `program` and so finds its sector there.
  JumpToSector(program, sector);
  return view(program);
}

std::optional<ViewEnd> FatStructure(Program& program, const DrawnVolume& v, SectorNumber start, SectorNumber asked) {
  const VolumeLayout& l = v.layout;
  // The FAT opens on the sector asked about, not on the structure's start; fatEnd itself is
  // already outside.
  if (l.fatStart <= asked && asked < l.fatEnd) return At(program, asked, FatTableView);
  // The boot sector, FAT32's copy of it, exFAT's boot region and its copy.
  const SectorNumber copy = l.kind == kExFat ? l.bootSector + 12 : l.kind == kFat32 ? l.bootSector + 6 : -1;
  // With the boot sector at 2048 the copy is at 2054 on FAT32 and at 2060 on exFAT.
  if (start == l.bootSector || start == copy) return At(program, start, BootSectorView);
  return std::nullopt;
}

std::optional<ViewEnd> ExtStructure(Program& program, const ExtVolume& v, SectorNumber start, SectorNumber asked) {
  Sector bytes{};
  // The bytes at `start` decide, not its position, so a superblock copy in a later group opens
  // too.
  if (Read(program, start, bytes) && LooksLikeExtSuperblock(bytes)) return At(program, start, ExtSuperblockView);
  const std::int64_t block = ExtBlockOfSector(v, asked);
  if (block < 0) return std::nullopt;
  const auto b = static_cast<std::uint64_t>(block);
  // Rounded up to whole blocks: 2000 inodes of 128 bytes are 256000 bytes, which take 63 blocks of
  // 4096.
  const std::uint64_t tableBlocks = (std::uint64_t{v.inodesPerGroup} * v.inodeSize + v.blockSize - 1) / v.blockSize;
  for (const ExtGroupDescriptor& d : ReadExtGroupTable(program.disk, v, 0, v.groupCount).groups) {
    if (d.inodeTable <= b && b < d.inodeTable + tableBlocks) return At(program, asked, ExtInodeViewOfSector);
    // The bitmaps have no view. Leaving here also keeps them from the test below: in a group
    // without a superblock copy they can lie in the very blocks where descriptors are looked for.
    if (b == d.blockBitmap || b == d.inodeBitmap) return std::nullopt;
  }
  // What else a group's first blocks hold past its superblock: the descriptors (or their copy).
  const std::uint64_t descBlocks = (std::uint64_t{v.groupCount} * v.descSize + v.blockSize - 1) / v.blockSize;
  // With firstDataBlock 1 and 8192 blocks a group, block 8194 gives 1, the block after the second
  // group's superblock. A block before firstDataBlock wraps round here, and the next condition
  // discards it.
  const std::uint64_t into = (b - v.firstDataBlock) % v.blocksPerGroup;
  if (b >= v.firstDataBlock && into >= 1 && into <= descBlocks) {
    // `v` lies in the program's list of volumes, which the view can reach through `program`; the
    // copy does not depend on that list.
    const ExtVolume copy = v;
    return ExtGroupView(program, copy);
  }
  return std::nullopt;
}

std::optional<ViewEnd> XfsStructure(Program& program, const XfsVolume& v, SectorNumber start, SectorNumber asked) {
  for (std::uint32_t ag = 0; ag < v.agCount; ++ag) {
    // Header 0 of each allocation group is its superblock, so the copies in later groups open the
    // same view as the first; headers 1 to 3 share the group's view.
    if (XfsAgHeaderSector(v, ag, 0) == start) return At(program, start, XfsSuperblockView);
    for (int index = 1; index < 4; ++index)
      if (XfsAgHeaderSector(v, ag, index) == start) {
        const XfsVolume copy = v;
        return XfsAgView(program, copy, ag);
      }
  }
  // The inode chunks: their inodes; the log has no view.
  Sector bytes{};
  // Inodes are known by the signature at the start of the asked sector itself, not by `start`.
  if (Read(program, asked, bytes) && bytes[0] == 'I' && bytes[1] == 'N')
    return At(program, asked, XfsInodeViewOfSector);
  return std::nullopt;
}

// Outside every volume: a partition table (the MBR, an EBR), the GPT's header or its entries.
std::optional<ViewEnd> DriveStructure(Program& program, SectorNumber asked) {
  Sector bytes{};
  if (!Read(program, asked, bytes)) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), 8) == "EFI PART")
    return At(program, asked, GptView);
  // A first byte of EBh marks a boot sector, which ends in 55h AAh as well and is not a partition
  // table.
  if (bytes[510] == 0x55 && bytes[511] == 0xAA && bytes[0] != 0xEB) return At(program, asked, MbrView);
  Sector header{};
  // The entries carry no signature of their own, so the header in sector 1 must tell where they
  // lie.
  if (!Read(program, 1, header) || std::string_view(reinterpret_cast<const char*>(header.data()), 8) != "EFI PART")
    return std::nullopt;
  const std::uint64_t first = ReadLe(header, kGptEntriesLba);
  // 128 entries of 128 bytes are 16384 bytes or 32 sectors; starting at sector 2 they end with
  // sector 33.
  const std::uint64_t sectors =
      (ReadLe(header, kGptEntryCount) * ReadLe(header, kGptEntrySize) + kSectorSize - 1) / kSectorSize;
  const auto at = static_cast<std::uint64_t>(asked);
  // A sector among the entries opens the view on the header, sector 1.
  if (first <= at && at < first + sectors) return At(program, 1, GptView);
  return std::nullopt;
}

// NTFS's metafiles ("/$LogFile", "/$Bitmap", ...) are the volume's own structures: their records.
constexpr std::uint64_t kNtfsMetafileRecords = 16;
std::optional<ViewEnd> MetafileRecord(Program& program, const Volume& volume, const std::string& path) {
  // Only names directly in the root pass: "/$LogFile" does, "/$Extend/$Quota" has a second slash
  // and does not.
  if (!volume.Is<NtfsGeometry>() || !path.starts_with("/$") || path.find('/', 1) != std::string::npos)
    return std::nullopt;
  PathFound found = LookUpPath(program, volume, path);
  if (!found.missing.empty() || found.selected.empty()) return std::nullopt;
  for (const FolderEntry& e : ReadFolder(program, volume, found.folders.back()).entries) {
    // The path gives only a name, so the folder is read again for the entry's record number. The
    // limit of 16 keeps out an ordinary root file whose name merely begins with "$".
    if (e.dots || e.deleted || e.hostName != found.selected || e.number >= kNtfsMetafileRecords) continue;
    NtfsWalk* walk = NtfsWalkOf(program, volume);
    std::string problem;
    std::vector<SectorNumber> sectors = MftRecordSectors(walk->place, walk->mft, e.number, problem);
    // An empty list means the record could not be located; the reason in `problem` is dropped, and
    // the caller learns only that there is no view.
    if (sectors.empty()) return std::nullopt;
    return At(program, sectors.front(), MftRecordView);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ViewEnd> OwnerStructureView(Program& program, const Program::OwnerFile& owner) {
  // Both are taken by value before any view opens, since At moves the current sector.
  const SectorNumber asked = program.viewer.currentSector, start = owner.structure;
  if (owner.volume < 0) return DriveStructure(program, asked);
  const Volume* volume = VolumeHolding<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>(program.volumes, asked);
  // The volume is looked up afresh at the current sector; unless it begins where the owner's
  // volume did, the answer belongs to another volume and is not used.
  if (!volume || volume->firstSector != owner.volume) return std::nullopt;
  // A path ends the search here whatever comes of it: on a volume other than NTFS the result is
  // none.
  if (!owner.path.empty()) return MetafileRecord(program, *volume, owner.path);
  if (const auto* v = std::get_if<DrawnVolume>(&volume->geometry)) return FatStructure(program, *v, start, asked);
  if (const auto* v = std::get_if<ExtVolume>(&volume->geometry)) return ExtStructure(program, *v, start, asked);
  if (const auto* v = std::get_if<XfsVolume>(&volume->geometry)) return XfsStructure(program, *v, start, asked);
  // NTFS: an $MFT record, or the copy of the boot sector.
  Sector bytes{};
  if (!Read(program, start, bytes)) return std::nullopt;
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "FILE")
    return At(program, start, MftRecordView);
  if (bytes[0] == 0xEB && bytes[510] == 0x55 && bytes[511] == 0xAA) return At(program, start, BootSectorView);
  return std::nullopt;
}

}  // namespace glim2
