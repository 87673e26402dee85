/*
 * Turns the keys of the FAT and exFAT directory views into moves of the current sector. An entry's
 * cluster number is resolved through the volume that holds the sector shown, so the same number
 * can lead elsewhere in another volume. Paging reads a neighbour without ending the view.
 */
#include "editor/views/directory_steps.h"

#include "base/cp866.h"
#include "editor/sector_transfer.h"
#include "editor/tools/cluster_navigation.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/view_steps.h"
#include "fs/volume_layout.h"

namespace glim2 {

std::vector<std::string> DirectoryHead(const Program& program, std::string_view rule, std::string_view columns) {
  return {ViewTitle(program), DosText(rule), DosText(columns)};
}

KeyOutcome FollowEntry(Program& program, const std::optional<EntryTarget>& target, KeyCode key) {
  const DrawnVolume volume = VolumeAt(program, program.viewer.currentSector);
  // NTFS clusters are not a FAT directory's to follow.
  if (!volume.layout.Valid() || volume.layout.kind == kNtfs) return kStaysOpen;
  // Handled before the target is looked at, since Shift-F5 asks for its cluster and works with no
  // entry selected.
  if (key == kShiftF5) return AskClusterAndJump(program, volume.layout);
  if (key != kEnter && key != kCtrlEnter) return kStaysOpen;
  // An entry that names no cluster leads nowhere.
  if (!target) {
    Bell(program);
    return kStaysOpen;
  }
  if (key == kEnter) return JumpToSector(program, EntryFirstSector(volume, target->cluster, target->directory));
  MoveToFatEntry(program, FatEntryOf(volume.layout, target->cluster));
  // AnalyseAfter opens a further view only on kJumped; kClosed leaves the user at the FAT entry.
  return ViewEnd::kClosed;
}

bool PageToNeighbour(Program& program, KeyCode key) {
  const SectorNumber s = program.viewer.currentSector;
  if (key == kCtrlPgUp ? s <= 0 : s >= program.drive.totalSectors) return false;
  ReadSector(program, AddSectors(program.drive, s, key == kCtrlPgUp ? -1 : 1), true);
  return true;
}

void ShowFolderSector(Program& program) {
  const SectorNumber sector = program.viewer.currentSector;
  const Volume* volume = VolumeHolding<DrawnVolume>(program.volumes, sector);
  // Cleared first, so a sector that no drawn volume holds does not keep the record of an earlier
  // one.
  program.shown.reset();
  if (volume) program.shown = Program::ShownFile{volume->firstSector, static_cast<std::uint64_t>(sector), true};
}

}  // namespace glim2
