// The drive scan: from the sector after the current one to the last, in blocks
// of at most SectorsPerTrack and 64 sectors, until a hit, the end of the drive,
// a key or a read error; it always ends with the bell. Blocks are read ahead
// of the scan, but each is taken, tested and reported in drive order.
#pragma once
#include <cstdint>

#include "editor/program.h"
#include "editor/tools/scan_read_ahead.h"
#include "editor/tools/search_sector.h"

namespace glim2 {

// The blocks from the sector after the current one to the end of the drive:
// the track and 64 bound each, the end of the drive the last; a drive without
// a track size reads 64 at a time.
BlockRun ScanRun(const Program& program);

// Reads ahead as suits this machine.
void ScanDrive(Program& program, const SectorMatcher& matcher);
void ScanDrive(Program& program, const SectorMatcher& matcher, const ReadAheadShape& shape);

}  // namespace glim2
