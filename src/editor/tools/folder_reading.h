// The folders of a remembered volume, whatever its kind: its root, a folder
// listed by the reader of its file system, and the walks made once per
// volume and kept for the run (NTFS: the runs of $MFT and the scan of its
// records for deleted files, with a progress line and Esc).
//
// To add a kind: give FolderReaders an overload for its geometry that lists a
// folder entry of that kind, and one for its root; nothing else changes.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/volume_registry.h"
#include "editor/volume_walks.h"
#include "fs/ext_inode.h"
#include "fs/file_extents.h"
#include "fs/folder_entry.h"

namespace glim2 {

struct Program;

// The root folder of `volume` as an entry.
FolderEntry RootFolderOf(const Volume& volume);
// "FAT16", "NTFS", "ext4" and the like.
std::string VolumeKindText(const Volume& volume);
// The folder's rows. The first NTFS folder read on a volume scans its $MFT
// first, showing its progress; Esc there lists the folder without the deleted
// files only records name.
FolderListing ReadFolder(Program& program, const Volume& volume, const FolderEntry& folder);
// A file's extents, whatever the kind of its volume; what they point into
// (an NTFS record's resident bytes) is kept beside them. None, with the reason
// (code page 866), where the file cannot be given as it is.
struct FileSource {
  std::unique_ptr<ExtentSource> extents;
  std::vector<std::vector<std::uint8_t>> held;
  std::string refusal;
};
FileSource FileSourceOf(Program& program, const Volume& volume, const FolderEntry& file);
// The same for files one after another in one pass (a folder saved): on ext
// the inode-table block read for one file serves its neighbours.
class FileSourcePass {
 public:
  FileSourcePass(Program& program, const Volume& volume);
  FileSource Of(const FolderEntry& file);

 private:
  Program& program_;
  const Volume& volume_;
  std::optional<ExtInodeReader> ext_;
};

// The walk kept of an NTFS volume (its $MFT scanned for deleted files first,
// with the progress line); null for a volume of another kind.
NtfsWalk* NtfsWalkOf(Program& program, const Volume& volume);

// Forgets what was kept of the volume that begins at `firstSector`.
void ForgetWalks(Program& program, SectorNumber firstSector);

}  // namespace glim2
