#include "editor/tools/cluster_navigation.h"

#include "base/cp866.h"
#include "base/le_fields.h"
#include "editor/sector_transfer.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/view_steps.h"
#include "fs/fat_entries.h"
#include "fs/volume_layout.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// The shared end of Ctrl-F5 and Alt-F5. Only positive numbers lead anywhere;
// an entry beyond the whole FAT area (all its copies) is refused with the bell.
void ShowFatEntryOf(Program& program, const VolumeLayout& layout, std::int32_t cluster) {
  if (cluster <= 0) return;
  FatEntryPlace place = FatEntryOf(layout, static_cast<std::uint32_t>(cluster));
  if (place.sector >= layout.fatEnd) return Bell(program);
  MoveToFatEntry(program, place);
}

// Cluster numbers are read in the volume that holds the current sector;
// on an NTFS volume, which has no FAT, the commands ring.
VolumeLayout CurrentLayout(Program& program) {
  VolumeLayout layout = VolumeAt(program, program.viewer.currentSector).layout;
  if (layout.kind != kNtfs) return layout;
  Bell(program);
  return {};
}

}  // namespace

void GoToCluster(Program& program) {
  // The same prompt and jump as Shift-F5 of the directory views.
  if (const VolumeLayout layout = CurrentLayout(program); layout.Valid()) AskClusterAndJump(program, layout);
}

void GoToFatEntry(Program& program) {
  const VolumeLayout layout = CurrentLayout(program);
  if (!layout.Valid()) return;
  const std::string prompt = "Перейти в FAT на кластер: "_dos;
  std::int32_t cluster = 0;
  ReadNumber(program.console, prompt, false, program.viewer.currentSector, cluster);
  ShowFatEntryOf(program, layout, cluster);
}

void FollowFatChain(Program& program) {
  const VolumeLayout layout = CurrentLayout(program);
  if (!layout.Valid()) return;
  SectorNumber s = program.viewer.currentSector;
  if (s < layout.fatStart || s >= layout.fatEnd) return;
  if (layout.fat12) {
    // 12-bit entries begin at two bytes of every three; one may end in the next sector.
    Fat12Entry entry = Fat12EntryAt(program.disk, program.drive.totalSectors, layout, program.viewer.currentSector,
                                    program.sectorBuffer, program.viewer.cursorOffset);
    if (!entry.begins) return;
    if (!entry.value) return Bell(program);
    return ShowFatEntryOf(program, layout, static_cast<std::int32_t>(*entry.value));
  }
  // An entry that would run past byte 511 takes its missing bytes as 00h.
  auto cluster = static_cast<std::int32_t>(
      ReadLe(program.sectorBuffer, program.viewer.cursorOffset, FatEntryBits(layout) / 8));
  ShowFatEntryOf(program, layout, cluster);
}

void MoveToFatEntry(Program& program, FatEntryPlace place) {
  ReadSector(program, WrapSector(place.sector, program.drive.Wide()), true);
  ViewerState& v = program.viewer;
  v.cursorOffset = place.byte;
  v.topOffset = static_cast<std::uint16_t>(std::min(place.byte & ~15, 192));
  v.editMode = kHexEditing;
}

}  // namespace glim2
