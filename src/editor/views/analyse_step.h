// The analyse step: after a view jumped, the view the new sector asks for
// opens, and so on while the views jump. What a sector asks for is the first
// row of the table of sector kinds (sector_kinds.h) that recognises it; a
// sector no row recognises asks for no view.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/volume_signatures.h"

namespace glim2 {

// Opens the views while the last one jumped; nothing after kClosed.
void AnalyseAfter(Program& program, ViewEnd end);

// Where Enter on a partition entry lands: its first sector when that asks
// for a view of a structure a volume may begin with; else the first place
// past it where such a structure lies (an ext superblock in its third
// sector) and is recognised, so that the user arrives where that file system
// begins; else its first sector.
SectorNumber WherePartitionBegins(Program& program, SectorNumber first);

// Enter on a partition entry: the jump to where it begins; where no row of
// the table knows the sector it lands on and `kind` (what the entry holds,
// read by the view; null when unread) names a kind, the prompt row names it
// until the next key ("LUKS2, UUID ...: зашифрованный том").
ViewEnd JumpIntoPartition(Program& program, SectorNumber first, const VolumeSignature* kind);

}  // namespace glim2
