/*
 * Answers questions about a volume by visiting its geometry with a small function object that has
 * one overload per file system, so callers never branch on the kind. NTFS needs more than its
 * geometry: WalkOf keeps the runs of $MFT and the deleted files in program.walks.ntfs under the
 * volume's first sector, and both listing a folder and opening a file pass through it. Any of
 * these calls may therefore start the long scan. FileSourcePass gives the same extents as
 * FileSourceOf but holds an inode reader across files on ext.
 */
#include "editor/tools/folder_reading.h"

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/program.h"
#include "editor/tools/xfs_folder.h"
#include "fs/cluster_file.h"
#include "fs/cluster_folder.h"
#include "fs/ext_fields.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_folder.h"
#include "fs/ext_inode.h"
#include "fs/ntfs_file.h"
#include "fs/ntfs_folder.h"
#include "fs/ntfs_stream_extents.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// Tells ext3 from ext2 in KindTexts, once the extents feature has been ruled out.
constexpr std::uint32_t kCompatHasJournal = 0x4;

// The walk of the NTFS volume at `first`, its $MFT scanned for deleted files
// once (again after a scan that Esc stopped).
NtfsWalk& WalkOf(Program& program, SectorNumber first, const NtfsGeometry& geometry) {
  // Adds an entry only when this first sector has none, so the runs of $MFT are read once and
  // later calls get the kept walk. The place is filled in first because reading the runs depends
  // on it.
  auto [at, made] = program.walks.ntfs.try_emplace(first);
  NtfsWalk& walk = at->second;
  if (made) {
    walk.place = {first, geometry, program.drive.totalSectors};
    walk.mft = ReadMftRuns(program.disk, walk.place);
  }
  // Tested apart from `made`: a kept walk whose scan was stopped has its runs but no deleted
  // files, and only the scan is repeated.
  if (!walk.deleted) {
    walk.deleted =
        ScanNtfsDeletedRecords(program.disk, walk.place, walk.mft, [&](std::uint64_t done, std::uint64_t total) {
          ShowPrompt(program.console, "Чтение записей $MFT: "_dos + DecimalText(done) + " из "_dos +
                                          DecimalText(total) + " (Esc - прервать)"_dos);
          program.console.PresentThrottled();
          if (program.console.KeyPressedThrottled()) {
            // The waiting key is taken from the input whatever it is. Esc and the end of input
            // stop the scan; another key is dropped and the scan goes on.
            KeyCode key = ReadKeyCode(program);
            if (key == kEsc || key == kEndOfInput) return false;
          }
          return true;
        });
    ClearPromptLines(program.console);
  }
  return walk;
}

// An inode is refused only when its mode is zero and a problem was noted, and the first problem
// becomes the reason. A zero mode alone, or problems beside a nonzero mode, still yields extents.
FileSource ExtFileSource(Program& program, const ExtVolume& v, const ExtInode& inode) {
  if (inode.mode == 0 && !inode.problems.empty()) return {nullptr, {}, inode.problems.front()};
  return {ReadExtFileExtents(program.disk, v, inode), {}, {}};
}

// One overload per kind of volume: its root, and a folder of it listed.
struct FolderReaders {
  Program& program;
  const Volume& volume;
  const FolderEntry* folder;  // null: the root is asked for

  FolderListing operator()(const DrawnVolume& v) const {
    return ListClusterFolder(program.disk, program.drive.totalSectors, v, folder ? *folder : ClusterRootEntry(v));
  }
  FolderListing operator()(const NtfsGeometry& g) const {
    NtfsWalk& walk = WalkOf(program, volume.firstSector, g);
    std::uint64_t record = folder ? folder->number : kNtfsRootRecord;
    // Stays null when the scan was stopped or found nothing deleted in this folder. Otherwise it
    // points into the kept walk rather than at a copy.
    const std::vector<FolderEntry>* deleted = nullptr;
    if (walk.deleted)
      if (auto found = walk.deleted->byFolder.find(record); found != walk.deleted->byFolder.end())
        deleted = &found->second;
    return ListNtfsFolder(program.disk, walk.place, walk.mft, record, deleted);
  }
  FolderListing operator()(const ExtVolume& v) const {
    return ListExtFolder(program.disk, v, folder ? static_cast<std::uint32_t>(folder->number) : kExtRootInode);
  }
  FolderListing operator()(const XfsVolume& v) const {
    return ListXfsFolder(program.disk, v, folder ? folder->number : v.rootInode);
  }
};

// One overload per kind of volume: the extents of a file or folder. A refusal comes back as null
// extents with its reason, so callers must test the pointer before reading.
struct FileSources {
  Program& program;
  const Volume& volume;
  const FolderEntry& file;

  FileSource operator()(const DrawnVolume& v) const {
    // The exFAT entry brings its valid size and its flag for data without a FAT chain. FAT has
    // neither, but must be told of a folder, since FAT directory entries record a size of zero for
    // folders.
    ClusterFile c = v.layout.kind == kExFat
                        ? ExFatStreamFile(static_cast<std::uint32_t>(file.number), file.size, file.validSize,
                                          file.noFatChain, file.deleted)
                        : FatEntryFile(static_cast<std::uint32_t>(file.number), static_cast<std::uint32_t>(file.size),
                                       file.Folder(), file.deleted);
    return {ClusterFileExtents(program.disk, program.drive.totalSectors, v, c), {}, {}};
  }
  FileSource operator()(const NtfsGeometry& g) const {
    NtfsWalk& walk = WalkOf(program, volume.firstSector, g);
    FileSource source;
    std::optional<NtfsRecordRead> base = ReadNtfsRecordAt(program.disk, walk.place, walk.mft, file.number);
    if (!base) return {nullptr, {}, "запись файла не прочитана"_dos};
    // A file with many attributes or fragments may spread over several records, so the extension
    // records are gathered before its stream is put together.
    std::vector<NtfsRecordRead> extensions = NtfsExtensionRecords(
        program.disk, walk.place, base->bytes, base->record,
        [&](std::uint64_t number) { return ReadNtfsRecordAt(program.disk, walk.place, walk.mft, number); });
    std::optional<NtfsFileStream> stream = NtfsFileStreamOf(base->bytes, base->record, extensions, -1);
    if (!stream) return {nullptr, {}, "нет потока $DATA"_dos};
    // The record buffers are locals and end with this call, while the extents of a resident stream
    // point into the bytes they were made from. Those bytes are copied first and the extents made
    // from the copy.
    std::vector<std::uint8_t> holder(stream->holder.begin(), stream->holder.end());
    NtfsStreamExtents extents = NtfsStreamExtentsOf(holder, stream->whole, walk.place);
    if (extents.refusal != NtfsStreamRefusal::kNone) return {nullptr, {}, "поток сжат или зашифрован"_dos};
    source.extents = std::make_unique<ExtentList>(std::move(extents.extents), extents.size, extents.stop);
    // Moving a vector hands over its buffer without relocating it, so the extents' pointers into
    // `holder` stay good. Copying it here would leave them pointing at freed memory.
    source.held.push_back(std::move(holder));
    return source;
  }
  FileSource operator()(const XfsVolume& v) const { return XfsFileSource(program.disk, v, file.number); }
  FileSource operator()(const ExtVolume& v) const {
    return ExtFileSource(program, v, ReadExtInode(program.disk, v, static_cast<std::uint32_t>(file.number)));
  }
};

// The number each kind gives its root. RootFolderOf puts it in the root entry, and ReadFolder
// compares against it.
struct RootNumbers {
  std::uint64_t operator()(const DrawnVolume& v) const { return ClusterRootEntry(v).number; }
  std::uint64_t operator()(const NtfsGeometry&) const { return kNtfsRootRecord; }
  std::uint64_t operator()(const ExtVolume&) const { return kExtRootInode; }
  std::uint64_t operator()(const XfsVolume& v) const { return v.rootInode; }
};

struct KindTexts {
  std::string operator()(const DrawnVolume& v) const {
    return v.layout.kind == kExFat ? "exFAT" : v.layout.kind == kFat32 ? "FAT32" : v.layout.fat12 ? "FAT12" : "FAT16";
  }
  std::string operator()(const NtfsGeometry&) const { return "NTFS"; }
  std::string operator()(const XfsVolume&) const { return "XFS"; }
  std::string operator()(const ExtVolume& v) const {
    // Extents are tested first because an ext4 volume usually has a journal too and would
    // otherwise be called ext3.
    return ext::Has(v, ext::feature::kExtents) ? "ext4" : v.featureCompat & kCompatHasJournal ? "ext3" : "ext2";
  }
};

}  // namespace

// Builds an entry that no directory holds: only the names, the kind and the number are set.
// ReadFolder knows it again by "/" together with the number.
FolderEntry RootFolderOf(const Volume& volume) {
  FolderEntry root;
  root.name = root.hostName = "/";
  root.kind = FolderEntryKind::kFolder;
  root.number = std::visit(RootNumbers{}, volume.geometry);
  return root;
}

std::string VolumeKindText(const Volume& volume) { return std::visit(KindTexts{}, volume.geometry); }

FolderListing ReadFolder(Program& program, const Volume& volume, const FolderEntry& folder) {
  // The number alone would not do, since an entry such as ".." can carry the root's number under
  // another name. For the root a null folder is passed on, and each reader starts from its own
  // record of where the root lies.
  bool root = folder.name == "/" && folder.number == RootFolderOf(volume).number;
  return std::visit(FolderReaders{program, volume, root ? nullptr : &folder}, volume.geometry);
}

FileSource FileSourceOf(Program& program, const Volume& volume, const FolderEntry& file) {
  return std::visit(FileSources{program, volume, file}, volume.geometry);
}

// Keeps references to the program and the volume, so both must outlive the pass. The inode reader
// is made only for ext.
FileSourcePass::FileSourcePass(Program& program, const Volume& volume) : program_(program), volume_(volume) {
  if (const auto* ext = std::get_if<ExtVolume>(&volume.geometry)) ext_.emplace(program.disk, *ext);
}

FileSource FileSourcePass::Of(const FolderEntry& file) {
  if (!ext_) return FileSourceOf(program_, volume_, file);
  // The geometry is sure to be ext here, because ext_ was set from it. Going through ExtFileSource
  // keeps the refusals the same as in FileSourceOf.
  return ExtFileSource(program_, std::get<ExtVolume>(volume_.geometry),
                       ext_->Read(static_cast<std::uint32_t>(file.number)));
}

// The pointer leads into program.walks.ntfs and must not be used after ForgetWalks has erased the
// volume's entry.
NtfsWalk* NtfsWalkOf(Program& program, const Volume& volume) {
  const auto* g = std::get_if<NtfsGeometry>(&volume.geometry);
  return g ? &WalkOf(program, volume.firstSector, *g) : nullptr;
}

// The next NTFS call for this first sector reads the runs and scans the records anew. Where
// nothing was kept, the erase does nothing.
void ForgetWalks(Program& program, SectorNumber firstSector) { program.walks.ntfs.erase(firstSector); }

}  // namespace glim2
