// The structure views and the cluster commands on any sector, with any volume
// layout and any keys: nothing may crash, overflow or read outside a sector.
// Input: command (1 byte), layout (27: kind, boot sector, FAT start, cluster
// base, FAT end, sectors per cluster as a power of two, FAT12 flag, sectors of
// one FAT, cluster count), cursor (2), the sector (512), then keys, two bytes
// each. Bit 1 of the FAT12 flag's byte makes the drive one of 2^33 sectors, of
// which only the first 16 read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "disk/memory_disk.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "editor/tools/cluster_navigation.h"
#include "editor/views/analyse_step.h"
#include "editor/views/boot_sector_view.h"
#include "editor/views/directory_view.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/exfat_directory_view.h"
#include "editor/views/ext_superblock_view.h"
#include "editor/views/fat_table_view.h"
#include "editor/views/mbr_view.h"
#include "editor/views/ntfs_index_view.h"
#include "editor/views/ntfs_record_view.h"
#include "editor/views/sector_kinds.h"
#include "term/scripted_console.h"

namespace {

using namespace glim2;

constexpr std::int64_t kDriveSectors = 16;
constexpr std::size_t kHeader = 1 + 27 + 2;

// The keys the views act on, so that short inputs reach them; other values
// are typed characters (digits and signs for the number prompts among them).
// clang-format off
constexpr KeyCode kViewKeys[] = {kEsc,       kUp,   kDown,    kTab,      kEnter,    kCtrlEnter,
                                 kBackspace, kF5,   kShiftF5, kCtrlPgUp, kCtrlPgDn, kCtrlF5,
                                 kAltF5,     kPgUp, kPgDn,    kHome,     kEnd};
// clang-format on

KeyCode KeyOf(std::uint8_t kind, std::uint8_t value) {
  if (kind % 2 == 0) return kViewKeys[value % std::size(kViewKeys)];
  return value;
}

std::int32_t Int32At(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader + kSectorSize) return 0;
  ScriptedConsole console;
  MemoryDisk disk(kDriveSectors);
  Program program(console, disk);
  program.drive.totalSectors = data[19] & 2 ? SectorNumber{1} << 33 : kDriveSectors;
  program.drive.sizeText = SizeTextOf(program.drive.totalSectors);

  const std::uint8_t* sector = data + kHeader;
  // Every sector of the drive holds the sector, each with its number in byte 1,
  // so that jumps meet partition tables, boot sectors and directories alike,
  // and a GPT header's entry array is made of any bytes.
  for (std::int64_t s = 0; s < kDriveSectors; ++s) {
    std::memcpy(disk.Sector(s), sector, kSectorSize);
    disk.Sector(s)[1] = static_cast<std::uint8_t>(disk.Sector(s)[1] + s);
  }
  VolumeLayout layout;
  layout.kind = data[1] % 5;
  layout.bootSector = Int32At(data + 2);
  layout.fatStart = Int32At(data + 6);
  layout.clusterBase = Int32At(data + 10);
  layout.fatEnd = Int32At(data + 14);
  layout.sectorsPerCluster = data[18] < 32 ? 1u << data[18] : 0;
  layout.fat12 = data[19] & 1;
  layout.fatSectors = static_cast<std::uint32_t>(Int32At(data + 20));
  layout.clusterCount = static_cast<std::uint32_t>(Int32At(data + 24));
  // The layout stands as the one drawn last, as if its boot sector had been shown.
  ShowLayoutAlone(program, layout);
  ReadSector(program, data[0] % kDriveSectors, true);
  program.viewer.cursorOffset = static_cast<std::uint16_t>((data[28] | data[29] << 8) % kSectorSize);
  for (std::size_t at = kHeader + kSectorSize; at + 1 < size; at += 2) console.Press(KeyOf(data[at], data[at + 1]));

  try {
    ViewEnd end = ViewEnd::kClosed;
    switch (data[0] / kDriveSectors % 12) {
      case 0:
        end = MbrView(program);
        break;
      case 1:
        end = BootSectorView(program);
        break;
      case 2:
        end = DirectoryView(program);
        break;
      case 3:
        GoToCluster(program);
        break;
      case 4:
        GoToFatEntry(program);
        break;
      case 5:
        FollowFatChain(program);
        break;
      case 6:
        end = FatTableView(program);
        break;
      case 7:
        end = ExFatDirectoryView(program);
        break;
      case 9:
        end = MftRecordView(program);
        break;
      case 10:
        end = NtfsIndexView(program);
        break;
      case 11:
        end = ExtSuperblockView(program);
        break;
      default: {
        // Any row of the table of sector kinds, chosen by the layout's cluster count: a view added there is fuzzed too.
        const std::span<const SectorKind> kinds = SectorKinds();
        end = kinds[static_cast<std::uint32_t>(Int32At(data + 24)) % kinds.size()].view(program);
        break;
      }
    }
    // The views' jumps lead on into the view the new sector asks for.
    AnalyseAfter(program, end);
  } catch (const ScriptExhausted&) {
  }
  // Whatever ran, the state stays within its ranges and nothing was written.
  if (program.viewer.cursorOffset >= kSectorSize || program.viewer.topOffset > 192 || !disk.writes.empty())
    __builtin_trap();
  return 0;
}
