/*
 * Builds the listing of one directory inode, going from raw bytes to a row for each decoded entry.
 * An ordinary folder's extents are read into memory up to a fixed limit, then cut into blocks that
 * are decoded one at a time; an inline folder arrives as entries and skips those steps. Both ways
 * end in the same row builder, which shares one inode reader across the listing. Problems gather
 * beside whatever rows could be made.
 */
#include "fs/ext_folder.h"

#include "base/cp866.h"
#include "base/sector.h"
#include "fs/ext_directory.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_inline_data.h"
#include "fs/ext_inode.h"
#include "fs/extent_bytes.h"

namespace glim2 {
namespace {

// A folder of more than this is damaged: ext's largest htree holds far fewer bytes of names.
constexpr std::uint64_t kFolderBytesLimit = std::uint64_t{1} << 30;

// The type stored in the entry wins, and the inode's is asked only when the entry holds 0: type 2
// is a folder whatever the inode says.
FolderEntryKind KindOfType(std::uint8_t fileType, ExtFileType inodeType) {
  if (fileType == 2 || (fileType == 0 && inodeType == ExtFileType::kDirectory)) return FolderEntryKind::kFolder;
  if (fileType == 7 || (fileType == 0 && inodeType == ExtFileType::kSymlink)) return FolderEntryKind::kLink;
  if (fileType == 1 || (fileType == 0 && inodeType == ExtFileType::kRegular)) return FolderEntryKind::kFile;
  return FolderEntryKind::kOther;
}

FolderEntry Row(ExtInodeReader& inodes, const ExtVolume& volume, const ExtDirEntry& e, SectorNumber sector) {
  FolderEntry row;
  row.name = Cp866FromUtf8(e.name);
  row.hostName = e.name;
  row.deleted = e.deleted;
  row.dots = !e.deleted && (e.name == "." || e.name == "..");
  row.number = e.inode;
  row.entrySector = sector;
  ExtFileType type = ExtFileType::kUnknown;
  if (e.inode != 0 && e.inode <= volume.inodesCount) {
    ExtInode inode = inodes.Read(e.inode);
    // An inode with problems still gives its type, size and times if its mode is not zero;
    // otherwise the row keeps its defaults.
    if (inode.problems.empty() || inode.mode != 0) {
      type = inode.type;
      row.size = inode.size;
      row.modified = inode.modifyTime.seconds;
      row.accessed = inode.accessTime.seconds;
    }
  }
  row.kind = KindOfType(e.fileType, type);
  if (row.Folder()) row.size = 0;
  return row;
}

void TakeBlock(ExtInodeReader& inodes, const ExtVolume& volume, std::span<const std::uint8_t> block,
               const ExtentBytes& read, std::size_t start, FolderListing& listing) {
  ExtDirBlock decoded = DecodeExtDirectoryBlock(block, volume);
  for (const ExtDirEntry& e : decoded.entries) {
    // The entry's offset counts from its own block: start 4096 and offset 600 give byte 4696,
    // sector index 9 with 512-byte sectors.
    std::size_t byte = start + e.offset;
    SectorNumber sector = byte / kSectorSize < read.sectors.size() ? read.sectors[byte / kSectorSize] : -1;
    listing.entries.push_back(Row(inodes, volume, e, sector));
  }
}

}  // namespace

FolderListing ListExtFolder(DiskServices& disk, const ExtVolume& volume, std::uint32_t number) {
  FolderListing listing;
  ExtInode inode = ReadExtInode(disk, volume, number);
  if (inode.type != ExtFileType::kDirectory) {
    listing.problems.push_back("Inode "_dos + std::to_string(number) + " не папка"_dos);
    return listing;
  }
  ExtInodeReader inodes(disk, volume);
  if (inode.blocksKind == ExtBlocksKind::kInlineData) {
    ExtInlineFolder folder = ReadExtInlineFolder(disk, volume, inode);
    for (const ExtInlineEntry& e : folder.entries) listing.entries.push_back(Row(inodes, volume, e.entry, -1));
    listing.problems.insert(listing.problems.end(), folder.problems.begin(), folder.problems.end());
    return listing;
  }
  std::unique_ptr<ExtentSource> extents = ReadExtFileExtents(disk, volume, inode);
  ExtentBytes read = ReadExtentBytes(disk, *extents, kFolderBytesLimit);
  if (read.readFailed) listing.problems.push_back("Ошибка чтения папки"_dos);
  std::span<const std::uint8_t> all = read.bytes;
  const std::uint32_t blockSize = volume.blockSize;
  // A last piece shorter than a block is not decoded, and a block size of 0, which would never
  // advance, ends the loop at once.
  for (std::size_t start = 0; blockSize != 0 && start + blockSize <= all.size(); start += blockSize)
    TakeBlock(inodes, volume, all.subspan(start, blockSize), read, start, listing);
  return listing;
}

}  // namespace glim2
