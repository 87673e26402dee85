/*
 * Turns what a structure view shows, an inode, an NTFS record or a directory sector, into a chain
 * of folder entries from the root, plus a number to select when it is a file. Where a folder can
 * name its parent (ext, NTFS), FolderPathDownTo gets a parent lookup and a folder lister;
 * elsewhere FindEntry tests entries against a condition, and PlaceOfHit turns its answer into a
 * place. FolderSectorShown produces the sector form of the request, and FolderPlaceOf takes it
 * back.
 */
#include "editor/tools/folder_place.h"

#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_search.h"
#include "fs/cluster_folder.h"
#include "fs/ext_fields.h"
#include "fs/ext_folder.h"
#include "fs/ext_inode.h"
#include "fs/folder_path.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_stream_extents.h"

namespace glim2 {
namespace {

// Reads the source forward until an extent matches, so the source is used up and each question
// needs a new one. Extents that are not plain sectors on the disk are passed over.
bool ExtentsHold(ExtentSource& extents, SectorNumber sector) {
  FileExtent e;
  while (extents.Next(e)) {
    // Rounded up, so a partly filled last sector counts: with 512-byte sectors, 700 bytes at
    // sector 100 take (700 + 511) / 512 = 2 sectors, so 100 and 101 match and 102 does not.
    const auto sectors = static_cast<SectorNumber>((e.bytes + kSectorSize - 1) / kSectorSize);
    if (e.kind == FileExtent::kSectors && e.sector <= sector && sector < e.sector + sectors) return true;
  }
  return false;
}

// An NTFS folder's own clusters are the nodes of its $INDEX_ALLOCATION.
bool IndexHolds(Program& program, const Volume& volume, const FolderEntry& folder, SectorNumber sector) {
  // The walk is null for other kinds of volume; HoldsSector comes here only after testing for
  // NTFS.
  NtfsWalk& walk = *NtfsWalkOf(program, volume);
  std::optional<NtfsRecordRead> read = ReadNtfsRecordAt(program.disk, walk.place, walk.mft, folder.number);
  if (!read) return false;
  for (const NtfsAttribute& a : read->record.attributes) {
    if (a.type != ntfs_type::kIndexAllocation || !a.nonResident) continue;
    NtfsStreamExtents extents = NtfsStreamExtentsOf(read->bytes, a, walk.place);
    ExtentList list(std::move(extents.extents), extents.size, extents.stop);
    // The refusal is a field of its own, still readable after the extents were moved into the
    // list. A refused stream does not end the search: the next attribute is tried.
    if (extents.refusal == NtfsStreamRefusal::kNone && ExtentsHold(list, sector)) return true;
  }
  return false;
}

// Whether the folder's own clusters or blocks hold `sector`.
bool HoldsSector(Program& program, const Volume& volume, const FolderEntry& folder, SectorNumber sector) {
  // FileSourceOf looks for a $DATA stream on NTFS, which is not where a folder keeps its entries,
  // so NTFS folders go through their index instead.
  if (volume.Is<NtfsGeometry>()) return IndexHolds(program, volume, folder, sector);
  FileSource source = FileSourceOf(program, volume, folder);
  if (!source.extents) return false;
  return ExtentsHold(*source.extents, sector);
}

// With folders {root, a}, a hit on folder b gives the path {root, a, b} and nothing selected; a
// hit on file f gives {root, a} and f's number. Without a hit the path stays empty, and `stopped`
// tells an interrupted walk from a fruitless one.
FolderPlace PlaceOfHit(const EntryFound& found) {
  FolderPlace place;
  place.stopped = found.stopped;
  if (!found.hit) return place;
  place.path = found.hit->folders;
  if (found.hit->entry.Folder())
    place.path.push_back(found.hit->entry);
  else
    place.selected = found.hit->entry.number;
  return place;
}

// The live entry numbered `number` found from the root down: a folder as the place, a file selected in its folder.
FolderPlace PlaceOfNumbered(Program& program, const Volume& volume, std::uint64_t number) {
  FolderEntry root = RootFolderOf(volume);
  if (number == root.number) return {{root}, std::nullopt, false};
  return PlaceOfHit(FindEntry(program, volume, [&](const FolderEntry& e) { return !e.deleted && e.number == number; }));
}

FolderPlace PlaceOfFolderSector(Program& program, const Volume& volume, SectorNumber sector) {
  FolderEntry root = RootFolderOf(volume);
  // On FAT12 and FAT16 the root directory lies between the FATs and cluster 2, outside the
  // numbered clusters. FolderSectorShown lets through only sectors from fatEnd on, so one below
  // cluster 2 is the root's.
  if (const auto* v = std::get_if<DrawnVolume>(&volume.geometry);
      v && v->layout.kind == kFat1216 && sector < ClusterFirstSector(v->layout, 2))
    return {{root}, std::nullopt, false};
  if (HoldsSector(program, volume, root, sector)) return {{root}, std::nullopt, false};
  // Deleted folders are left out because their clusters may since belong to something else.
  return PlaceOfHit(FindEntry(program, volume, [&](const FolderEntry& e) {
    return e.Folder() && !e.deleted && HoldsSector(program, volume, e, sector);
  }));
}

}  // namespace

FolderPlace FolderPlaceOf(Program& program, const Volume& volume, const Program::ShownFile& shown) {
  if (shown.folderSector) return PlaceOfFolderSector(program, volume, static_cast<SectorNumber>(shown.number));
  const std::uint64_t number = shown.number;
  auto list = [&](const FolderEntry& folder) { return ReadFolder(program, volume, folder); };
  if (const auto* ext = std::get_if<ExtVolume>(&volume.geometry)) {
    // Tested before the cast to 32 bits, which would otherwise turn 4294967298 into 2, the number
    // of the root.
    if (number > ext->inodesCount) return {};
    auto inode = static_cast<std::uint32_t>(number);
    // A file's inode names no parent: its folder is the one whose entries name it.
    if (ReadExtInode(program.disk, *ext, inode).type != ExtFileType::kDirectory)
      return PlaceOfNumbered(program, volume, number);
    auto parent = [&](std::uint64_t folder) {
      return DotDotOf(ListExtFolder(program.disk, *ext, static_cast<std::uint32_t>(folder)));
    };
    std::vector<FolderEntry> path = FolderPathDownTo(RootFolderOf(volume), number, parent, list);
    // An empty path is not final here: the number is then searched for among the entries, whereas
    // the NTFS branch returns what the climb gave.
    if (path.empty()) return PlaceOfNumbered(program, volume, number);
    return {path, std::nullopt, false};
  }
  if (volume.Is<XfsVolume>()) return PlaceOfNumbered(program, volume, number);
  if (volume.Is<NtfsGeometry>()) {
    FolderEntry root = RootFolderOf(volume);
    NtfsWalk& walk = *NtfsWalkOf(program, volume);
    std::optional<NtfsRecordRead> read = ReadNtfsRecordAt(program.disk, walk.place, walk.mft, number);
    if (!read) return {};
    // An extension record stands for the file of its base record. If record 40 names 35 as its
    // base, 35 is read in its place, so that the directory test, the parent and the selected
    // number all come from the base.
    std::uint64_t base = read->record.BaseRecord() ? number : read->record.base.record;
    if (base != number) read = ReadNtfsRecordAt(program.disk, walk.place, walk.mft, base);
    if (!read) return {};
    auto parent = [&](std::uint64_t record) { return NtfsParentOf(program.disk, walk.place, walk.mft, record); };
    if (read->record.Directory()) return {FolderPathDownTo(root, base, parent, list), std::nullopt, false};
    std::optional<std::uint64_t> folder = parent(base);
    if (!folder) return {};
    return {FolderPathDownTo(root, *folder, parent, list), base, false};
  }
  return {};
}

// The kind of volume and the position are tested before the disk is read. The sector number
// travels in the field that otherwise holds an inode or record number, and the final `true` marks
// it as a sector.
std::optional<Program::ShownFile> FolderSectorShown(Program& program, const Volume& volume) {
  const auto* v = std::get_if<DrawnVolume>(&volume.geometry);
  const SectorNumber sector = program.viewer.currentSector;
  if (!v || sector < v->layout.fatEnd) return std::nullopt;
  Sector bytes{};
  if (program.disk.ReadSectors(sector, 1, bytes.data()) != kStatusOk) return std::nullopt;
  if (!LooksLikeClusterFolderSector(bytes, v->layout.kind == kExFat)) return std::nullopt;
  return Program::ShownFile{volume.firstSector, static_cast<std::uint64_t>(sector), true};
}

}  // namespace glim2
