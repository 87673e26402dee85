#include "editor/tools/sector_owners.h"

#include <set>

#include "base/cp866.h"
#include "base/le_fields.h"
#include "base/number_format.h"
#include "editor/program.h"
#include "editor/tools/ext_owner_search.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/ntfs_owner_search.h"
#include "editor/tools/partition_structures.h"
#include "editor/tools/volume_allocation.h"
#include "editor/views/view_steps.h"
#include "editor/views/volume_list_view.h"
#include "fs/cluster_file.h"
#include "fs/exfat_fields.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_inode.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_mft_scan.h"
#include "fs/ntfs_stream_extents.h"
#include "fs/xfs_ag_btree.h"
#include "fs/xfs_ag_headers.h"
#include "fs/xfs_volume.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

constexpr std::size_t kMaxDepth = 256;
constexpr std::uint32_t kJournalInode = 8;
constexpr Field kReservedGdtBlocks{0xCE, 2};

struct MapBuilder {
  Program& program;
  const Volume& volume;
  OwnerMap map;
  std::set<std::uint64_t> seen;
  std::uint64_t foldersRead = 0;
  bool stopped = false;
  bool quiet = false;  // no progress line; any key stops, unread
  std::uint32_t rootFolder = kNoFolder;
  SectorNumber unit = 1;  // sectors of a cluster or block

  void Structure(const std::string& name, SectorNumber first, SectorNumber end) {
    if (end <= first) return;
    map.live.Add(map.Add({}, name), first, end - first);
  }

  // The owner is kept only once it holds a sector: an empty file, or one
  // whose bytes its record holds, costs the map nothing.
  // The owner's index, where it was kept.
  std::optional<std::uint32_t> Extents(ExtentSource& extents, Owner holder, std::string_view name, OwnerRuns& into) {
    FileExtent e;
    std::uint64_t before = 0;  // bytes kept nowhere before the first sector held
    std::optional<std::uint32_t> kept;
    while (extents.Next(e)) {
      if (e.kind == FileExtent::kSectors && e.bytes != 0) {
        if (!kept) {
          kept = map.Add(holder, name);
          into.AddHole(*kept, before);
        }
        // Whole clusters: the slack past a file's last byte is still its own.
        const std::uint64_t unitBytes = std::uint64_t{kSectorSize} * static_cast<std::uint64_t>(unit);
        into.Add(*kept, e.sector, static_cast<SectorNumber>((e.bytes + unitBytes - 1) / unitBytes) * unit);
      } else if (kept) {
        into.AddHole(*kept, e.bytes);
      } else {
        before += e.bytes;
      }
    }
    return kept;
  }

  // An NTFS file's named streams, each an owner of its own ("PATH:NAME"), from
  // its base record (the metafiles keep theirs there: $Secure:$SDS).
  void NamedStreams(const FolderEntry& e, std::uint32_t folder, const std::string& name) {
    auto walk = program.walks.ntfs.find(volume.firstSector);
    if (walk == program.walks.ntfs.end()) return;
    std::optional<NtfsRecordRead> read = ReadNtfsRecordAt(program.disk, walk->second.place, walk->second.mft, e.number);
    if (!read) return;
    for (const NtfsAttribute& a : read->record.attributes) {
      // A folder's index nodes are the folder's; a file's named streams its own.
      bool index = a.type == ntfs_type::kIndexAllocation;
      if (!a.nonResident || !(index || (a.type == ntfs_type::kData && !a.name.empty()))) continue;
      NtfsStreamExtents extents = NtfsStreamExtentsOf(read->bytes, a, walk->second.place);
      if (extents.refusal != NtfsStreamRefusal::kNone) continue;
      ExtentList list(std::move(extents.extents), extents.size, extents.stop);
      Extents(list, {.size = a.dataSize, .folder = folder}, index ? name : name + ":" + a.name,
              e.deleted ? map.deleted : map.live);
    }
  }

  // `e` named `name` in the folder `folder` (kWholeFile: the root itself, "/").
  void File(const FolderEntry& e, std::uint32_t folder, const std::string& name) {
    if (volume.Is<NtfsGeometry>()) NamedStreams(e, folder, name);
    // NTFS folders keep their index in their record's attributes, not a $DATA.
    if (e.Folder() && volume.Is<NtfsGeometry>()) return;
    FileSource source = FileSourceOf(program, volume, e);
    if (!source.extents) return;
    const Owner owner{.size = e.Folder() ? source.extents->Size() : e.size, .folder = folder};
    const auto* g = std::get_if<NtfsGeometry>(&volume.geometry);
    const bool mft = g && folder == rootFolder && name == "$MFT" && !e.deleted;
    std::optional<std::uint32_t> kept = Extents(*source.extents, owner, name, e.deleted ? map.deleted : map.live);
    if (mft && kept) {
      map.mftOwner = *kept;
      map.mftRecordBytes = g->fileRecordBytes;
    }
  }

  void Walk(const FolderEntry& folder, std::uint32_t node, std::size_t depth) {
    if (stopped) return;
    FolderListing listing = ReadFolder(program, volume, folder);
    ++foldersRead;
    if (quiet) {
      stopped = program.console.KeyPressedThrottled();
      if (stopped) return;
    } else {
      ShowPrompt(program.console,
                 "Карта владельцев: прочитано папок "_dos + DecimalText(foldersRead) + " (Esc - прервать)"_dos);
      program.console.PresentThrottled();
    }
    if (!quiet && program.console.KeyPressedThrottled()) {
      KeyCode key = ReadKeyCode(program);
      if (key == kEsc || key == kEndOfInput) {
        stopped = true;
        return;
      }
    }
    for (const FolderEntry& e : listing.entries) {
      if (e.dots) continue;
      File(e, node, e.name);
      if (e.Folder() && !e.deleted && depth < kMaxDepth && seen.insert(e.number).second)
        Walk(e, map.AddFolder(node, e.name), depth + 1);
      if (stopped) return;
    }
  }

  void FatStructures(const DrawnVolume& v) {
    const VolumeLayout& l = v.layout;
    if (l.kind == kExFat) {
      ExFatStructures(v);
      return;
    }
    if (l.kind == kFat32) Structure("копия загрузочного сектора"_dos, l.bootSector + 6, l.bootSector + 7);
    Structure("загрузочный сектор"_dos, l.bootSector, l.bootSector + 1);
    Structure("резервная область"_dos, l.bootSector + 1, l.fatStart);
    if (l.fatSectors != 0)
      for (int copy = 0; l.fatStart + static_cast<SectorNumber>(l.fatSectors) * copy < l.fatEnd; ++copy)
        Structure("FAT "_dos + DecimalText(copy + 1) + (copy ? " (копия)"_dos : ""),
                  l.fatStart + static_cast<SectorNumber>(l.fatSectors) * copy,
                  std::min(l.fatEnd, l.fatStart + static_cast<SectorNumber>(l.fatSectors) * (copy + 1)));
    else
      Structure("FAT", l.fatStart, l.fatEnd);
    if (l.kind == kFat1216) Structure("корневой каталог"_dos, l.fatEnd, ClusterFirstSector(l, 2));
  }

  // exFAT's boot region is 12 of its own sectors, its copy the next 12; the
  // allocation bitmap and the up-case table are clusters that entries of the
  // root directory name.
  void ExFatStructures(const DrawnVolume& v) {
    const VolumeLayout& l = v.layout;
    Sector boot{};
    if (program.disk.ReadSectors(l.bootSector, 1, boot.data()) != kStatusOk) return;
    const SectorNumber region = SectorNumber{exfat::kChecksummedSectors + 1} << exfat::UnitShift(boot);
    Structure("загрузочная область"_dos, l.bootSector, l.bootSector + region);
    Structure("копия загрузочной области"_dos, l.bootSector + region, l.bootSector + 2 * region);
    Structure("резервная область"_dos, l.bootSector + 2 * region, l.fatStart);
    if (l.fatStart + static_cast<SectorNumber>(l.fatSectors) < l.fatEnd) {
      Structure("FAT 1"_dos, l.fatStart, l.fatStart + static_cast<SectorNumber>(l.fatSectors));
      Structure("FAT 2 (копия)"_dos, l.fatStart + static_cast<SectorNumber>(l.fatSectors), l.fatEnd);
    } else {
      Structure("FAT", l.fatStart, l.fatEnd);
    }
    Structure("резервная область"_dos, l.fatEnd, ClusterFirstSector(l, 2));
    if (v.rootCluster < 2 || l.sectorsPerCluster == 0) return;
    const std::uint32_t sectors = std::min<std::uint32_t>(l.sectorsPerCluster, 64);
    std::vector<std::uint8_t> root(std::size_t{sectors} * kSectorSize);
    if (program.disk.ReadSectors(ClusterFirstSector(l, v.rootCluster), sectors, root.data()) != kStatusOk) return;
    int bitmaps = 0;
    for (std::size_t at = 0; at + exfat::kEntrySize <= root.size(); at += exfat::kEntrySize) {
      std::span<const std::uint8_t> entry(root.data() + at, exfat::kEntrySize);
      if (entry[0] == exfat::kEndOfDirectory) break;
      if (entry[0] != exfat::kAllocationBitmap && entry[0] != exfat::kUpcaseTable) continue;
      // A TexFAT volume keeps a second bitmap.
      std::string name = entry[0] == exfat::kUpcaseTable ? "таблица регистра"_dos
                         : bitmaps++ == 0                ? "битовая карта"_dos
                                                         : "вторая битовая карта"_dos;
      const std::uint64_t length = ReadLe64(entry, exfat::kDataLength);
      std::unique_ptr<ExtentSource> extents =
          ClusterFileExtents(program.disk, program.drive.totalSectors, v,
                             ExFatStreamFile(static_cast<std::uint32_t>(ReadLe(entry, exfat::kFirstCluster)), length,
                                             length, false, false));
      Extents(*extents, {}, name, map.live);
    }
  }

  // exFAT's root directory has no entry to give its length: its FAT chain does.
  void ExFatRoot(const DrawnVolume& v) {
    std::unique_ptr<ExtentSource> extents =
        ClusterFileExtents(program.disk, program.drive.totalSectors, v, FatEntryFile(v.rootCluster, 0, true, false));
    Extents(*extents, {.size = extents->Size(), .folder = kWholeFile}, "/", map.live);
  }

  void NtfsStructures(const NtfsGeometry& g) {
    SectorNumber last = volume.firstSector + static_cast<SectorNumber>(g.volumeBytes / kSectorSize);
    Structure("копия загрузочного сектора"_dos, last, last + 1);
  }

  // Each allocation group's four header sectors: the superblock (a copy past
  // group 0), AGF, AGI and AGFL.
  void XfsStructures(const XfsVolume& v) {
    const SectorNumber sectors = std::max<SectorNumber>(1, v.sectorSize / kSectorSize);
    static const char* const kHeaders[] = {"AGF", "AGI", "AGFL"};
    for (std::uint32_t ag = 0; ag < v.agCount; ++ag) {
      const std::string group = DecimalText(ag);
      for (int index = 0; index < 4; ++index) {
        const SectorNumber at = XfsAgHeaderSector(v, ag, index);
        if (at < 0) continue;
        std::string name = index != 0 ? std::string(kHeaders[index - 1]) + " группы "_dos + group
                           : ag == 0  ? "суперблок"_dos
                                      : "копия суперблока (группа "_dos + group + ")";
        Structure(name, at, at + sectors);
      }
      // The inode chunks the group's inode B+tree lists.
      std::vector<std::uint8_t> agi(static_cast<std::size_t>(sectors) * kSectorSize);
      const SectorNumber agiSector = XfsAgHeaderSector(v, ag, 2);
      if (agiSector < 0 || program.disk.ReadSectors(agiSector, static_cast<std::uint32_t>(sectors), agi.data()) != 0)
        continue;
      const XfsAgi header = DecodeXfsAgi(agi, v, ag);
      const std::uint64_t chunkBytes = std::uint64_t{64} * v.inodeSize;
      for (const XfsInodeChunk& chunk :
           ReadXfsAgTree(program.disk, v, XfsAgTree::kInodes, ag, header.root, header.level).chunks) {
        const std::uint32_t block = chunk.startIno >> v.inodesPerBlockLog;
        const std::uint32_t index = chunk.startIno & ((1u << v.inodesPerBlockLog) - 1);
        const SectorNumber at = XfsAgBlockSector(v, ag, block);
        const std::uint64_t first = XfsInodeNumber(v, ag, block, index);
        if (at >= 0)
          Structure("таблица inode (inode "_dos + DecimalText(first) + "-" + DecimalText(first + 63) + ")", at,
                    at + static_cast<SectorNumber>(chunkBytes / kSectorSize));
      }
    }
    const XfsSuperblock superblock = ReadXfsSuperblock(program.disk, v.firstSector);
    const SectorNumber log = superblock.logStart != 0 ? XfsFsBlockSector(v, superblock.logStart) : -1;
    if (log >= 0)
      Structure("журнал"_dos, log, log + static_cast<SectorNumber>(superblock.logBlocks) * v.SectorsPerBlock());
  }

  void ExtStructures(const ExtVolume& v) {
    const SectorNumber perBlock = v.SectorsPerBlock();
    auto blocks = [&](const std::string& name, std::uint64_t first, std::uint64_t count) {
      SectorNumber sector = ExtBlockSector(v, first);
      if (sector >= 0) Structure(name, sector, sector + static_cast<SectorNumber>(count) * perBlock);
    };
    // The 1024 bytes before the superblock are the boot record's; the rest of its block is the superblock's.
    Structure("загрузочная область"_dos, v.firstSector, v.firstSector + 2);
    Structure("суперблок"_dos, v.firstSector + 2, v.firstSector + std::max<SectorNumber>(4, perBlock));
    // s_reserved_gdt_blocks: the room kept after each copy of the descriptors for the volume to grow.
    std::vector<std::uint8_t> superblock(2 * kSectorSize);
    std::uint64_t reserved = 0;
    if (program.disk.ReadSectors(v.firstSector + 2, 2, superblock.data()) == 0)
      reserved = ReadLe(superblock, kReservedGdtBlocks);
    for (std::uint32_t g = 0; g < v.groupCount; ++g) {
      if (!ExtGroupHasSuperblock(v, g)) continue;
      std::uint64_t start = std::uint64_t{g} * v.blocksPerGroup + v.firstDataBlock;
      const std::uint64_t descBlocks = ExtTableDescriptorBlocks(v, g);
      if (g != 0) blocks("копия суперблока (группа "_dos + DecimalText(g) + ")", start, 1);
      blocks(g == 0 ? "дескрипторы групп"_dos : "копия дескрипторов групп (группа "_dos + DecimalText(g) + ")",
             start + 1, descBlocks);
      blocks(g == 0 ? "резерв дескрипторов групп"_dos : "резерв дескрипторов групп (группа "_dos + DecimalText(g) + ")",
             start + 1 + descBlocks, reserved);
    }
    // meta_bg: each meta group's descriptor block in its first group, copied in its second and last.
    for (const ExtMetaDescriptorCopy& c : ExtMetaDescriptorCopies(v))
      blocks(c.group == 0 ? "дескрипторы групп"_dos
             : c.backup ? "копия дескрипторов групп (группа "_dos + DecimalText(c.group) + ")"
                        : "дескрипторы групп (группа "_dos + DecimalText(c.group) + ")",
             c.block, 1);
    ExtGroupTable table = ReadExtGroupTable(program.disk, v, 0, v.groupCount);
    const std::uint64_t tableBlocks = (std::uint64_t{v.inodesPerGroup} * v.inodeSize + v.blockSize - 1) / v.blockSize;
    for (const ExtGroupDescriptor& d : table.groups) {
      std::string group = DecimalText(d.group);
      blocks("битовая карта блоков группы "_dos + group, d.blockBitmap, 1);
      blocks("битовая карта inode группы "_dos + group, d.inodeBitmap, 1);
      std::uint64_t firstInode = std::uint64_t{d.group} * v.inodesPerGroup + 1;
      blocks("таблица inode группы "_dos + group + " (inode "_dos + DecimalText(firstInode) + "-" +
                 DecimalText(firstInode + v.inodesPerGroup - 1) + ")",
             d.inodeTable, tableBlocks);
    }
    ExtInode journal = ReadExtInode(program.disk, v, kJournalInode);
    if (journal.mode != 0) {
      std::unique_ptr<ExtentSource> extents = ReadExtFileExtents(program.disk, v, journal);
      Extents(*extents, {}, "журнал"_dos, map.live);
    }
  }
};

struct ClusterSectors {
  SectorNumber operator()(const DrawnVolume& v) const { return v.layout.sectorsPerCluster; }
  SectorNumber operator()(const NtfsGeometry& g) const { return static_cast<SectorNumber>(g.DriveSectorsPerCluster()); }
  SectorNumber operator()(const ExtVolume& v) const { return v.SectorsPerBlock(); }
  SectorNumber operator()(const XfsVolume& v) const { return v.SectorsPerBlock(); }
};

// `inUse`: what the volume's own record says of a sector no owner holds.
std::string AnswerText(const Program& program, SectorNumber sector, const OwnerAnswer& a, std::optional<bool> inUse) {
  std::string text = "Сектор "_dos + SectorHexIn(program.drive.totalSectors, sector) + ": ";
  if (!a.owner && inUse == true) return text + "занят, владелец не найден"_dos;
  if (!a.owner) {
    text += "свободен"_dos;
    if (a.deleted) text += "; возможно, удалённый файл "_dos + a.deletedName;
    return text;
  }
  if (a.recordBytes != 0)
    text += "$MFT запись "_dos + DecimalText(a.fileByte / a.recordBytes);
  else if (a.owner->File() && a.fileByte >= a.owner->size)
    text += "файл "_dos + a.name + ", за концом его данных"_dos;
  else if (a.owner->File())
    text += "файл "_dos + a.name + ", байты "_dos + DecimalText(a.fileByte) + "-" +
            DecimalText(std::min(a.fileByte + kSectorSize, a.owner->size) - 1);
  else
    text += a.name;
  if (a.others) text += " и ещё "_dos + DecimalText(a.others);
  return text;
}

void KeepOwnerFile(Program& program, const Volume& volume, std::string path) {
  // A named stream's ":NAME" is not a step of the path.
  if (std::holds_alternative<NtfsGeometry>(volume.geometry)) path = path.substr(0, path.find(':'));
  program.owner = Program::OwnerFile{volume.firstSector, path};
}

// For F6 right after: the file (a deleted one too) to select, or the structure
// (an $MFT record among them) whose view to open.
void KeepOwnerForF6(Program& program, const Volume& volume, SectorNumber sector, const OwnerAnswer& answer) {
  if (answer.owner && answer.owner->File() && answer.recordBytes == 0) {
    KeepOwnerFile(program, volume, answer.name);
  } else if (answer.owner) {
    const std::uint64_t into = answer.recordBytes != 0 ? answer.fileByte % answer.recordBytes : answer.fileByte;
    program.owner = Program::OwnerFile{volume.firstSector, {}, sector - static_cast<SectorNumber>(into / kSectorSize)};
  } else if (answer.deleted) {
    KeepOwnerFile(program, volume, answer.deletedName);
  }
}

// The map of `volume`, kept; false where a key stopped it. `quiet`: made
// while the program waits for a key, with no progress line, stopped by any key,
// which is left to be read.
bool BuildOwnerMap(Program& program, const Volume& volume, bool quiet) {
  // NTFS's scan of $MFT for deleted files, which the folders need, made quietly first.
  if (const auto* g = std::get_if<NtfsGeometry>(&volume.geometry); g && quiet) {
    auto [at, made] = program.walks.ntfs.try_emplace(volume.firstSector);
    NtfsWalk& walk = at->second;
    if (made) {
      walk.place = {volume.firstSector, *g, program.drive.totalSectors};
      walk.mft = ReadMftRuns(program.disk, walk.place);
    }
    if (!walk.deleted)
      walk.deleted = ScanNtfsDeletedRecords(program.disk, walk.place, walk.mft, [&](std::uint64_t, std::uint64_t) {
        return !program.console.KeyPressedThrottled();
      });
    if (!walk.deleted) return false;
  }
  MapBuilder builder{program, volume, {}, {}};
  builder.quiet = quiet;
  builder.unit = std::max<SectorNumber>(1, std::visit(ClusterSectors{}, volume.geometry));
  if (const auto* v = std::get_if<DrawnVolume>(&volume.geometry)) builder.FatStructures(*v);
  if (const auto* g = std::get_if<NtfsGeometry>(&volume.geometry)) builder.NtfsStructures(*g);
  if (const auto* x = std::get_if<ExtVolume>(&volume.geometry)) builder.ExtStructures(*x);
  if (const auto* x = std::get_if<XfsVolume>(&volume.geometry)) builder.XfsStructures(*x);
  FolderEntry root = RootFolderOf(volume);
  builder.seen.insert(root.number);
  // FAT12/16 keeps its root folder in a region of its own, said as a structure above.
  const auto* fat = std::get_if<DrawnVolume>(&volume.geometry);
  if (fat && fat->layout.kind == kExFat)
    builder.ExFatRoot(*fat);
  else if (!fat || fat->layout.kind != kFat1216)
    builder.File(root, kWholeFile, "/");
  builder.rootFolder = builder.map.AddFolder(kNoFolder, "");
  builder.Walk(root, builder.rootFolder, 0);
  if (!quiet) ClearPromptLines(program.console);
  if (builder.stopped) return false;
  builder.map.Seal();
  program.walks.owners.emplace(volume.firstSector, std::move(builder.map));
  return true;
}

// The first question on an ext or NTFS volume, answered as ifind -d would
// find it, without the whole map: the volume's structures, then the inode or
// record that holds the sector, or that none does. None where only the map
// can tell (a deleted file).
std::optional<std::string> AskWithoutMap(Program& program, const Volume& volume, SectorNumber sector) {
  const auto* ext = std::get_if<ExtVolume>(&volume.geometry);
  const auto* ntfs = std::get_if<NtfsGeometry>(&volume.geometry);
  if (!ext && !ntfs) return std::nullopt;
  MapBuilder structures{program, volume, {}, {}};
  structures.unit = std::max<SectorNumber>(1, std::visit(ClusterSectors{}, volume.geometry));
  if (ext) structures.ExtStructures(*ext);
  if (ntfs) structures.NtfsStructures(*ntfs);
  structures.map.Seal();
  if (OwnerAnswer answer = FindOwner(structures.map, sector); answer.owner) {
    KeepOwnerForF6(program, volume, sector, answer);
    return AnswerText(program, sector, answer, std::nullopt);
  }
  Owner owner;
  OwnerAnswer answer;
  answer.owner = &owner;
  // Held by no inode or record at all: the volume's own record says whether it is free.
  auto nobody = [&] { return AnswerText(program, sector, {}, MarkedInUse(program, volume, sector)); };
  if (ext) {
    std::optional<ExtOwnerFound> found = FindExtOwner(program, *ext, sector);
    if (!found) return std::nullopt;
    if (!found->held) return nobody();
    owner = {.size = found->size, .folder = kWholeFile};
    answer.name = found->path;
    answer.fileByte = found->fileByte;
    answer.others = found->others;
  } else {
    std::optional<NtfsOwnerFound> found = FindNtfsOwner(program, volume.firstSector, *ntfs, sector);
    if (!found) return std::nullopt;
    if (!found->held) return nobody();
    owner = {.size = found->size, .folder = kWholeFile};
    answer.name = found->path;
    answer.recordBytes = found->recordBytes;
    answer.fileByte = found->fileByte;
    answer.others = found->others;
  }
  KeepOwnerForF6(program, volume, sector, answer);
  return AnswerText(program, sector, answer, std::nullopt);
}

}  // namespace

std::string AskSectorOwner(Program& program) {
  const SectorNumber sector = program.viewer.currentSector;
  const Volume* found = VolumeHolding<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>(program.volumes, sector);
  // A partition none of whose structures was drawn is read as the drive's tables give it.
  if (!found && PartitionVolumeHolding(program, sector))
    found = VolumeHolding<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>(program.volumes, sector);
  if (!found) {
    program.owner = Program::OwnerFile{-1, {}, sector};
    std::string table = PartitionStructureAt(program, sector);
    return "Сектор "_dos + SectorHexIn(program.drive.totalSectors, sector) + ": " +
           (table.empty() ? "вне томов"_dos : table);
  }
  const Volume volume = *found;
  auto kept = program.walks.owners.find(volume.firstSector);
  if (kept == program.walks.owners.end()) {
    if (std::optional<std::string> quick = AskWithoutMap(program, volume, sector)) {
      // The map made while the answer is read, so that the next question finds it.
      program.walks.whileIdle = [volume](Program& p) {
        if (!p.walks.owners.count(volume.firstSector)) BuildOwnerMap(p, volume, true);
      };
      return *quick;
    }
    if (!BuildOwnerMap(program, volume, false)) return {};
    kept = program.walks.owners.find(volume.firstSector);
  }
  OwnerAnswer answer = FindOwner(kept->second, sector);
  KeepOwnerForF6(program, volume, sector, answer);
  return AnswerText(program, sector, answer, answer.owner ? std::nullopt : MarkedInUse(program, volume, sector));
}

void ShowSectorOwner(Program& program) { program.notice = AskSectorOwner(program); }

KeyOutcome SectorOwnerFromView(Program& program) {
  ShowSectorOwner(program);
  return kStaysOpen;
}

}  // namespace glim2
