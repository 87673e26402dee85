// Whether a volume's own record of what is in use marks a sector: the FAT
// entries, the exFAT allocation bitmap, NTFS's $Bitmap, the ext block
// bitmaps, the XFS free-space B+trees. What tells a free sector from one a
// file holds that no walk of the folders reached.
#pragma once
#include <optional>

#include "base/sector_number.h"
#include "editor/volume_registry.h"

namespace glim2 {

struct Program;

// None where the record says nothing of the sector (outside the clusters or
// blocks it counts) or cannot be read.
std::optional<bool> MarkedInUse(Program& program, const Volume& volume, SectorNumber sector);

}  // namespace glim2
