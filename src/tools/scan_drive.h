// The drive scan: from the sector after the current one to the last, in blocks
// of at most SectorsPerTrack and 64 sectors, until a hit, the end of the drive,
// a key or a read error; it always ends with the bell.
#pragma once
#include <cstdint>

#include "state/program.h"
#include "tools/search_sector.h"

namespace glim2 {

constexpr int kScanBlockBytes = kMaxBlockSectors * kSectorSize;

// Sectors of one read starting at next: the rest of the drive, the track and
// 64 bound it; a drive without a track size reads 64 at a time.
int ScanBlockLength(const DriveValues& drive, SectorNumber next);

void ScanDrive(Program& program, const SectorMatcher& matcher);

}  // namespace glim2
