// Where F6 opens the folder view for what a structure view shows: the folder
// an inode, a record or a directory sector is, or the parent of a file with
// the file selected. Where the file system names no parent (an ext or XFS
// file's inode, a directory sector of FAT or exFAT), the folders are walked
// from the root with a progress line and Esc.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "editor/program.h"
#include "editor/volume_registry.h"
#include "fs/folder_entry.h"

namespace glim2 {

struct FolderPlace {
  std::vector<FolderEntry> path;  // the root first; empty where nothing was found
  std::optional<std::uint64_t> selected;
  bool stopped = false;  // Esc stopped the walk
};
FolderPlace FolderPlaceOf(Program& program, const Volume& volume, const Program::ShownFile& shown);

// F6 on the sector screen: the current sector as a folder's own when it lies
// in a FAT or exFAT volume's data and reads as directory entries; none else.
std::optional<Program::ShownFile> FolderSectorShown(Program& program, const Volume& volume);

}  // namespace glim2
