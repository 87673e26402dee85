/*
 * Finds the inode that holds a sector, then names it. The first pass reads the inode tables in
 * chunks, drops most candidates on the raw bytes of i_block, decodes the rest and reads their
 * extents, and on the way notes the folders in use. The second pass searches those noted folders
 * for an entry with the inode's number, so it relies on the first having gathered them in inode
 * order. An empty result means undecided and must not be taken for held == false, which says that
 * nothing holds the sector.
 */
#include "editor/tools/ext_owner_search.h"

#include <algorithm>
#include <vector>

#include "base/le_fields.h"
#include "editor/program.h"
#include "fs/ext_fields.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_folder.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_inode.h"
#include "fs/folder_path.h"
#include "fs/owner_map.h"

namespace glim2 {
namespace {

constexpr std::uint32_t kRootInode = 2;
constexpr std::uint32_t kFirstFileInode = 11;  // those before are the volume's own
// The top four bits of the mode give the type: 0x41ED & 0xF000 is 0x4000, a folder with
// permissions 755.
constexpr std::uint16_t kTypeMask = 0xF000, kTypeDirectory = 0x4000;
// Folders asked whether they list the file before the map is left to answer.
constexpr std::size_t kFoldersLooked = 64;
// The disk services read at most this many sectors at a time.
constexpr std::uint32_t kSectorsPerRead = 64;

// Whether the extent tree root in i_block may hold `block`: a leaf root is
// looked at here; a deeper tree or a block map is read to tell.
bool MayHold(std::span<const std::uint8_t> inode, std::uint64_t block) {
  const std::uint32_t flags = ReadLe(inode, ext::kFlags);
  // Here i_block carries the file's own bytes, which would be misread as extents or block numbers.
  if (flags & ext::kFlagInlineData) return false;
  if (!(flags & ext::kFlagExtents)) return true;
  std::span<const std::uint8_t> root = inode.subspan(ext::kBlock.offset, ext::kBlock.width);
  if (ReadLe(root, ext::kEhMagic) != ext::kExtentMagic || ReadLe(root, ext::kEhDepth) != 0) return true;
  // i_block has room for a header and four entries of 12 bytes, so a damaged count cannot lead
  // past it.
  const std::uint32_t entries = std::min<std::uint32_t>(ReadLe(root, ext::kEhEntries), 4);
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::span<const std::uint8_t> e = root.subspan(ext::kExtentHeaderSize + i * ext::kExtentEntrySize);
    std::uint32_t length = ReadLe(e, ext::kEeLen);
    // Lengths above 32768 mark an extent allocated but not yet written: 32769 means one such
    // block, while 32768 itself is a plain full extent. Both kinds own their blocks.
    if (length > 32768) length -= 32768;
    const std::uint64_t start = std::uint64_t{ReadLe(e, ext::kEeStartHi)} << 32 | ReadLe(e, ext::kEeStartLo);
    // Testing the start first keeps the unsigned difference from wrapping. Start 100 and length 8
    // hold blocks 100 to 107.
    if (block >= start && block - start < length) return true;
  }
  return false;
}

std::string PathText(const std::vector<FolderEntry>& path) {
  std::string text;
  // Element 0 is the root, whose name is itself a slash, so it is skipped; a path of the root
  // alone becomes "/".
  for (std::size_t i = 1; i < path.size(); ++i) text += "/" + path[i].name;
  return text.empty() ? "/" : text;
}

}  // namespace

std::optional<ExtOwnerFound> FindExtOwner(Program& program, const ExtVolume& v, SectorNumber sector) {
  const std::int64_t block = ExtBlockOfSector(v, sector);
  if (block < 0 || v.inodesPerGroup == 0) return std::nullopt;
  const SectorNumber perBlock = v.SectorsPerBlock();
  const ExtGroupTable table = ReadExtGroupTable(program.disk, v, 0, v.groupCount);
  std::vector<std::uint32_t> folders;  // in use, in the order of their inodes
  std::optional<ExtInode> hit;
  bool deletedHolds = false;  // a deleted inode's extents: what the map's deleted files are made of
  std::uint64_t fileByte = 0;
  std::vector<std::uint8_t> bytes;
  for (const ExtGroupDescriptor& d : table.groups) {
    if (hit) break;
    if (d.flags & ext::kInodeUninit) continue;
    // The unused tail of the table is not read: 8192 inodes with 8000 unused leave 192. The min
    // keeps a damaged count from wrapping the subtraction.
    const std::uint32_t used = v.inodesPerGroup - std::min(d.itableUnused, v.inodesPerGroup);
    const std::uint64_t total = std::uint64_t{used} * v.inodeSize;
    const SectorNumber first = ExtBlockSector(v, d.inodeTable);
    if (first < 0) continue;
    // With 256-byte inodes one read takes 64 * 512 / 256 = 128 of them.
    const std::uint32_t perRead = kSectorsPerRead * kSectorSize / v.inodeSize;  // inodes
    for (std::uint32_t at = 0; at < used && !hit; at += perRead) {
      const std::uint32_t count = std::min(perRead, used - at);
      const SectorNumber from = first + static_cast<SectorNumber>(std::uint64_t{at} * v.inodeSize / kSectorSize);
      const auto sectors =
          static_cast<std::uint32_t>((std::uint64_t{count} * v.inodeSize + kSectorSize - 1) / kSectorSize);
      bytes.assign(std::size_t{sectors} * kSectorSize, 0);
      // An unread inode might be the holder, so a failed read leaves the whole search undecided.
      if (std::uint64_t{at} * v.inodeSize >= total ||
          program.disk.ReadSectors(from, sectors, bytes.data()) != kStatusOk)
        return std::nullopt;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::span<const std::uint8_t> inode(bytes.data() + std::size_t{i} * v.inodeSize, v.inodeSize);
        // Inode numbers start at 1: with 8192 a group, group 2, at 128 and i 3 give 16384 + 128 +
        // 3 + 1 = 16516.
        const std::uint32_t number = d.group * v.inodesPerGroup + at + i + 1;
        std::span<const std::uint8_t> blocks = inode.subspan(ext::kBlock.offset, ext::kBlock.width);
        // An inode never used (or wiped) holds nothing.
        if (ReadLe(inode, ext::kMode) == 0 && std::all_of(blocks.begin(), blocks.end(), [](auto b) { return b == 0; }))
          continue;
        const bool deleted = ReadLe(inode, ext::kMode) == 0 || ReadLe(inode, ext::kLinksCount) == 0;
        const bool folder = (ReadLe(inode, ext::kMode) & kTypeMask) == kTypeDirectory;
        if (!deleted && folder && (number == kRootInode || number >= kFirstFileInode)) folders.push_back(number);
        // One deleted holder is enough to know of, so later deleted inodes are not decoded; the
        // scan goes on because an inode in use still takes precedence.
        if ((deleted && deletedHolds) || !MayHold(inode, static_cast<std::uint64_t>(block))) continue;
        ExtInode decoded = DecodeExtInode(inode, v, number);
        std::optional<std::uint64_t> byte = FileByteAt(*ReadExtFileExtents(program.disk, v, decoded), sector, perBlock);
        if (!byte) continue;
        if (deleted) {
          deletedHolds = true;
          continue;
        }
        if (number != kRootInode && number < kFirstFileInode) return std::nullopt;
        hit = std::move(decoded);
        fileByte = *byte;
        break;
      }
    }
  }
  if (!hit && deletedHolds) return std::nullopt;
  if (!hit) return ExtOwnerFound{.held = false, .path = {}, .size = 0, .fileByte = 0, .others = 0};

  FolderEntry root;
  root.name = root.hostName = "/";
  root.kind = FolderEntryKind::kFolder;
  root.number = kRootInode;
  auto list = [&](const FolderEntry& f) {
    return ListExtFolder(program.disk, v, static_cast<std::uint32_t>(f.number));
  };
  auto parent = [&](std::uint64_t f) {
    return DotDotOf(ListExtFolder(program.disk, v, static_cast<std::uint32_t>(f)));
  };
  auto folderPath = [&](std::uint32_t f) -> std::optional<std::string> {
    std::vector<FolderEntry> path = FolderPathDownTo(root, f, parent, list);
    if (path.empty()) return std::nullopt;
    return PathText(path);
  };
  ExtOwnerFound found{.held = true, .path = {}, .size = hit->size, .fileByte = fileByte, .others = 0};
  // A folder's path is found from its own number, without looking for an entry that lists it.
  // others stays 0, as a folder's link count includes its "." and its subfolders' "..".
  if (hit->type == ExtFileType::kDirectory) {
    std::optional<std::string> path = folderPath(hit->number);
    if (!path) return std::nullopt;
    found.path = *path;
    return found;
  }
  // Files are most often listed by the folder whose inode comes last before theirs.
  std::reverse(folders.begin(), folders.end());
  std::size_t looked = 0;
  for (std::uint32_t f : folders) {
    if (f > hit->number) continue;
    if (++looked > kFoldersLooked) break;
    for (const FolderEntry& e : ListExtFolder(program.disk, v, f).entries) {
      // A deleted entry can still carry the number of an inode since given to another file.
      if (e.deleted || e.dots || e.number != hit->number) continue;
      std::optional<std::string> path = folderPath(f);
      if (!path) return std::nullopt;
      // The root's "/" is dropped before joining, so a file there is "/a.txt" and not "//a.txt".
      found.path = (*path == "/" ? "" : *path) + "/" + e.name;
      found.others = hit->links > 1 ? hit->links - 1u : 0;
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace glim2
