#include "editor/views/sector_kinds.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "editor/views/boot_sector_view.h"
#include "editor/views/directory_view.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/exfat_directory_view.h"
#include "editor/views/ext_directory_view.h"
#include "editor/views/ext_inode_view.h"
#include "editor/views/ext_superblock_view.h"
#include "editor/views/fat_table_view.h"
#include "editor/views/gpt_view.h"
#include "editor/views/mbr_view.h"
#include "editor/views/ntfs_index_view.h"
#include "editor/views/ntfs_record_view.h"
#include "editor/views/volume_list_view.h"
#include "editor/views/xfs_inode_view.h"
#include "editor/views/xfs_superblock_view.h"
#include "fs/ext_superblock.h"
#include "fs/xfs_superblock.h"

namespace glim2 {
namespace {

bool BeginsWithJump(std::span<const std::uint8_t> s) { return s[0] == 0xEB; }
bool BeginsWithNoJump(std::span<const std::uint8_t> s) { return s[0] != 0xEB; }

// A sector no volume drawn holds is read in the volume of its partition,
// known from the drive's tables, before the one drawn last.
void TakePartitionVolume(Program& program) {
  const SectorNumber s = program.viewer.currentSector;
  if (!VolumeHolding<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>(program.volumes, s))
    PartitionVolumeHolding(program, s);
}

ViewEnd FatOfSector(Program& program) {
  TakePartitionVolume(program);
  return FatTableView(program);
}

// The directory is read as the volume that holds the sector is formatted.
ViewEnd DirectoryOfSector(Program& program) {
  TakePartitionVolume(program);
  ViewEnd end = ViewEnd::kClosed;
  if (ExtDirectoryViewOfSector(program, end)) return end;
  if (VolumeAt(program, program.viewer.currentSector).layout.kind == kExFat) return ExFatDirectoryView(program);
  return DirectoryView(program);
}

constexpr std::string_view kBootSignature = "\x55\xAA";

// clang-format off
// Tried in this order: when two rows recognise a sector, the earlier wins.
constexpr SectorKind kSectorKinds[] = {
    // A GPT header carries no 55h AAh; its signature leads. Remembers nothing.
    {"GPT header", 0, "EFI PART", nullptr, 0, '5', GptView},
    // NTFS records come before the 55h AAh rows, as a record may end in those bytes.
    // Neither lies where a volume begins. They remember nothing.
    {"MFT record", 0, "FILE", nullptr, kNoPlace, '6', MftRecordView},
    {"NTFS index record", 0, "INDX", nullptr, kNoPlace, '7', NtfsIndexView},
    // "XFSB" and a sound block size and version: before the 55h AAh rows, as
    // the superblock's sector may end in those bytes. Where its volume
    // begins; remembers its XFS volume.
    {"XFS superblock", 0, "XFSB", LooksLikeXfsSuperblock, 0, 's', XfsSuperblockView},
    // 55h AAh: a boot sector when it begins with a jump (EBh), else a partition table.
    // The boot sector remembers its volume (FAT, exFAT or NTFS) as each reading draws it.
    {"boot sector", 510, kBootSignature, BeginsWithJump, 0, '2', BootSectorView},
    // The partition table remembers nothing drawn; Enter into an extended partition remembers where it begins.
    {"partition table", 510, kBootSignature, BeginsWithNoJump, 0, '1', MbrView},
    // An ext superblock is known after every other rule: its test is the
    // loosest. Two sectors into its volume. Remembers its ext volume.
    {"ext superblock", 0, {}, LooksLikeExtSuperblock, 2, '8', ExtSuperblockView},
    // Opened from the F9 menu alone: nothing in their bytes tells them.
    {"FAT", 0, {}, nullptr, kNoPlace, '3', FatOfSector},
    {"directory", 0, {}, nullptr, kNoPlace, '4', DirectoryOfSector},
    {"ext inode", 0, {}, nullptr, kNoPlace, '9', ExtInodeViewOfSector},
    {"XFS inode", 0, {}, nullptr, kNoPlace, 'i', XfsInodeViewOfSector},
};
// clang-format on

}  // namespace

bool SectorKind::Recognises(std::span<const std::uint8_t> sector) const {
  if (!Recognisable()) return false;
  if (!signature.empty() && (at + signature.size() > sector.size() ||
                             std::memcmp(sector.data() + at, signature.data(), signature.size()) != 0))
    return false;
  return test == nullptr || test(sector);
}

std::span<const SectorKind> SectorKinds() { return kSectorKinds; }

const SectorKind* RecognisedKind(std::span<const std::uint8_t> sector) {
  auto found = std::ranges::find_if(kSectorKinds, [&](const SectorKind& kind) { return kind.Recognises(sector); });
  return found != std::end(kSectorKinds) ? &*found : nullptr;
}

const SectorKind* MenuKind(KeyCode key) {
  if (key == 0 || key > 0x7F) return nullptr;
  // A letter opens its row in either case.
  const char typed = static_cast<char>(key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key);
  auto found = std::ranges::find_if(kSectorKinds,
                                    [&](const SectorKind& kind) { return kind.menuKey != 0 && kind.menuKey == typed; });
  return found != std::end(kSectorKinds) ? &*found : nullptr;
}

}  // namespace glim2
