#include "editor/sector_transfer.h"

#include <algorithm>

#include "base/cp866.h"

namespace glim2 {
namespace {

bool InRange(const Program& program, SectorNumber sector) {
  return sector >= 0 && sector < program.drive.totalSectors;
}

// Recording wraps after slot 16: the oldest sectors are overwritten.
void Record(SectorHistory& history, SectorNumber sector) {
  history.index = history.index >= 16 ? 1 : history.index + 1;
  history.entries[history.index] = sector;
}

}  // namespace

void PassHoleSectors(Program& program, SectorNumber first, SectorNumber count) {
  if (count <= 0) return;
  // After the first record the index goes round 16 slots: whole rounds but
  // the last change nothing that the last 16 records do not overwrite.
  Record(program.history, first);
  const SectorNumber rounds = std::max<SectorNumber>(0, (count - 1 - 16) / 16);
  for (SectorNumber sector = first + 1 + rounds * 16; sector < first + count; ++sector)
    Record(program.history, sector);
  program.viewer.currentSector = first + count - 1;
  program.packet.startLba = static_cast<std::uint64_t>(program.viewer.currentSector);
  program.sectorBuffer.fill(0);
  program.viewer.modified = false;
}

std::uint8_t ReadSector(Program& program, SectorNumber sector, bool record, ReadFailure failure) {
  std::uint8_t status = kStatusRefused;
  if (InRange(program, sector)) {
    if (record) Record(program.history, sector);
    program.viewer.currentSector = sector;
    program.packet.startLba = static_cast<std::uint64_t>(sector);
    status = program.disk.ExtendedRead(program.packet);
  }
  if (status == kStatusOk) {
    program.viewer.modified = false;
  } else if (status != kStatusRefused) {
    // The sector stays current so the user can step past it, but nothing of
    // the sector shown before (nor its edits) may pass for its content and be
    // written onto it.
    program.sectorBuffer.fill(0);
    program.viewer.modified = false;
    if (failure == ReadFailure::kTold) {
      Bell(program);
      program.notice = "Ошибка чтения сектора"_dos;
    }
  }
  return status;
}

std::uint8_t WriteSector(Program& program, SectorNumber sector) {
  if (!InRange(program, sector)) return kStatusRefused;
  program.packet.startLba = static_cast<std::uint64_t>(sector);
  DropWalksHolding(program, sector);
  return program.disk.ExtendedWrite(program.packet);
}

std::uint8_t HistoryBack(Program& program) {
  auto& history = program.history;
  if (history.index <= 1) return kStatusRefused;
  history.entries[history.index] = -1;
  --history.index;
  return ReadSector(program, history.entries[history.index], false);
}

}  // namespace glim2
