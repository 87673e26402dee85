#include "editor/views/analyse_step.h"

#include <algorithm>

#include "editor/views/sector_kinds.h"
#include "editor/views/view_steps.h"
#include "editor/views/volume_kind_text.h"
#include "term/console.h"

namespace glim2 {
namespace {

// The view of the current sector; kClosed when it asks for none.
ViewEnd OpenViewOfSector(Program& program) {
  const SectorKind* kind = RecognisedKind(program.sectorBuffer);
  return kind ? kind->view(program) : ViewEnd::kClosed;
}

bool BeginsVolumes(const SectorKind& kind) { return kind.volumeSector != kNoPlace; }

}  // namespace

SectorNumber WherePartitionBegins(Program& program, SectorNumber first) {
  // The places past the first sector that lie on the drive.
  const std::span<const SectorKind> kinds = SectorKinds();
  auto onDrive = [&](const SectorKind& kind) {
    return kind.volumeSector > 0 && AddSectors(program.drive, first, kind.volumeSector) < program.drive.totalSectors;
  };
  Sector sector{};
  if (first < 0 || std::none_of(kinds.begin(), kinds.end(), onDrive) ||
      program.disk.ReadSectors(first, 1, sector.data()) != kStatusOk)
    return first;
  // Stale bytes of an NTFS record there do not hide a superblock past it:
  // only the rows of structures a volume begins with count.
  for (const SectorKind& kind : kinds)
    if (BeginsVolumes(kind) && kind.Recognises(sector)) return first;
  for (const SectorKind& kind : kinds) {
    if (!onDrive(kind)) continue;
    const SectorNumber place = AddSectors(program.drive, first, kind.volumeSector);
    if (program.disk.ReadSectors(place, 1, sector.data()) == kStatusOk && kind.Recognises(sector)) return place;
  }
  return first;
}

void AnalyseAfter(Program& program, ViewEnd end) {
  while (end == ViewEnd::kJumped) end = OpenViewOfSector(program);
}

ViewEnd JumpIntoPartition(Program& program, SectorNumber first, const VolumeSignature* kind) {
  const ViewEnd end = JumpToSector(program, WherePartitionBegins(program, first));
  if (kind && !kind->type.empty() && program.notice.empty() && !RecognisedKind(program.sectorBuffer))
    program.notice = VolumeKindText(*kind, kScreenColumns - 1);
  return end;
}

}  // namespace glim2
