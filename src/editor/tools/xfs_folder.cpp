/*
 * Turns XFS directories and inodes into the folder rows and file sources the editor shares between
 * file systems. A listing reads the folder's inode, then its entries, then one more inode per row
 * for size and times, so its cost grows with the number of entries. Problems met in the folder
 * itself travel in the listing beside whatever rows were read.
 */
#include "editor/tools/xfs_folder.h"

#include "base/cp866.h"
#include "editor/views/xfs_view_text.h"
#include "fs/xfs_directory.h"
#include "fs/xfs_file_extents.h"
#include "fs/xfs_inode.h"

namespace glim2 {
namespace {

// The directory entry's file type (with ftype), else the inode's own.
FolderEntryKind KindOf(std::uint8_t fileType, const XfsInode* inode) {
  // A nonzero type in the entry wins over the inode's mode; the inode is consulted only for type
  // 0, and a null inode then yields kOther.
  if (fileType == 2 || (fileType == 0 && inode && inode->IsDirectory())) return FolderEntryKind::kFolder;
  if (fileType == 7 || (fileType == 0 && inode && inode->IsSymlink())) return FolderEntryKind::kLink;
  if (fileType == 1 || (fileType == 0 && inode && inode->IsRegular())) return FolderEntryKind::kFile;
  return FolderEntryKind::kOther;
}

FolderEntry Row(DiskServices& disk, const XfsVolume& volume, std::uint64_t number, const std::string& name,
                std::uint8_t fileType) {
  FolderEntry row;
  row.name = Cp866FromUtf8(name);
  row.hostName = name;
  row.dots = name == "." || name == "..";
  row.number = number;
  XfsInode inode = ReadXfsInode(disk, volume, number);
  // An inode with problems still counts as read if its mode is nonzero, so a partly damaged one
  // keeps its size and times.
  const bool read = inode.problems.empty() || inode.mode != 0;
  if (read) {
    row.size = inode.size;
    row.modified = inode.modifyTime.seconds;
    row.accessed = inode.accessTime.seconds;
  }
  row.kind = KindOf(fileType, read ? &inode : nullptr);
  if (row.Folder()) row.size = 0;
  return row;
}

}  // namespace

FolderListing ListXfsFolder(DiskServices& disk, const XfsVolume& volume, std::uint64_t number) {
  FolderListing listing;
  XfsInode inode = ReadXfsInode(disk, volume, number);
  // The inode's own problems explain the refusal; the plain "not a folder" line is added only when
  // they gave no text.
  if (!inode.IsDirectory()) {
    AddXfsProblemLines(listing.problems, inode.problems);
    if (listing.problems.empty()) listing.problems.push_back("Inode "_dos + std::to_string(number) + ": не папка"_dos);
    return listing;
  }
  XfsDirectory directory = ReadXfsDirectory(disk, volume, inode);
  // The short form keeps no "." and ".." entries; the block forms do.
  bool dots = false;
  for (const XfsDirEntry& e : directory.entries) dots = dots || e.name == "..";
  // Both rows are made up when ".." is absent: "." is the folder's own inode, ".." the parent the
  // directory reports. Type 2 makes them folders even if their inodes cannot be read.
  if (!dots) {
    listing.entries.push_back(Row(disk, volume, number, ".", 2));
    listing.entries.push_back(Row(disk, volume, directory.parent, "..", 2));
  }
  for (const XfsDirEntry& e : directory.entries)
    listing.entries.push_back(Row(disk, volume, e.inode, e.name, e.fileType));
  AddXfsProblemLines(listing.problems, directory.problems);
  return listing;
}

FileSource XfsFileSource(DiskServices& disk, const XfsVolume& volume, std::uint64_t number) {
  XfsInode inode = ReadXfsInode(disk, volume, number);
  // Mode 0 without a recorded problem is not refused; otherwise the first problem becomes the
  // reason and the extents stay null.
  if (inode.mode == 0 && !inode.problems.empty()) return {nullptr, {}, XfsProblemText(inode.problems.front())};
  return {ReadXfsFileExtents(disk, volume, inode), {}, {}};
}

}  // namespace glim2
