// The analyse step: after a view jumped, the view the new sector asks for
// opens, and so on while the views jump. A GPT header and the NTFS file
// and index records ("FILE", "INDX") are known by their signatures; else a
// sector that ends in 55h AAh is a boot sector when its first byte is EBh, a
// partition table when not; else one that holds an ext superblock (53h EFh at
// 38h, a sane block size and inodes per group) is one. Any other sector asks
// for no view.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// Opens the views while the last one jumped; nothing after kClosed.
void AnalyseAfter(Program& program, ViewEnd end);

// Where Enter on a partition entry lands: its first sector, or its third
// when the first asks for no view and the third holds an ext superblock,
// so that the user arrives where that file system begins.
SectorNumber WherePartitionBegins(Program& program, SectorNumber first);

}  // namespace glim2
