// Moving one sector between the drive and SectorBuffer, and the history of the
// sectors moved to. Status: 0 success, 255 refused by the bounds check (the
// number is negative or not below TotalSectors), else the drive's status.
#pragma once
#include <cstdint>

#include "editor/program.h"

namespace glim2 {

// How a drive's failure to read is told. The sector screen, the views and the
// cluster commands ring the bell and show "Ошибка чтения сектора" on the
// prompt row until the next key, so zeros are never taken for the sector's
// content; a multi-sector transfer rings once for the whole of it.
enum class ReadFailure { kTold, kQuiet };

// Makes the sector current (and records it when asked) before the transfer,
// so a failing read still names the sector it tried; success clears modified.
// A failing read leaves zeros in the buffer and clears modified, so the
// buffer never shows another sector's bytes under this sector's number. A
// number refused by the bounds check is no failure of the drive.
std::uint8_t ReadSector(Program& program, SectorNumber sector, bool record,
                        ReadFailure failure = ReadFailure::kTold);
// Moves over count sectors from first that the drive's map calls a hole, as
// count reads of them in turn with the record flag would, without reading:
// the last one is current, zeros in the buffer, the history as the reads
// would leave it. All of them must lie on the drive.
void PassHoleSectors(Program& program, SectorNumber first, SectorNumber count);
// Writes SectorBuffer; changes no state.
std::uint8_t WriteSector(Program& program, SectorNumber sector);
// Steps back to the previous recorded sector; only when the index is above 1,
// otherwise nothing happens and 255 is returned.
std::uint8_t HistoryBack(Program& program);

}  // namespace glim2
