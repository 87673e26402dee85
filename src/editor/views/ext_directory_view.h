// One block of an ext directory: its entries in use, then the deleted ones
// still readable in the slack of the records, with a selection that scrolls;
// the checksum tail and an htree block's index are told, not listed as
// files. Enter opens the selected entry's inode view.
#pragma once
#include <cstdint>

#include "editor/program.h"
#include "editor/views/ext_walk.h"
#include "editor/views/view_end.h"
#include "fs/ext_volume.h"

namespace glim2 {

// The block `block` of `volume`; `checksumSeed`, the directory inode's, checks
// the tail. Enter ends it and names the entry's inode view in `next`.
ViewEnd RunExtDirectoryScreen(Program& program, const ExtVolume& volume, std::uint64_t block,
                              const std::uint32_t* checksumSeed, ExtNext& next);

// F9 "4" on a sector of a remembered ext volume: the block that holds it.
// False (nothing shown) where no remembered ext volume holds the sector.
bool ExtDirectoryViewOfSector(Program& program, ViewEnd& end);

}  // namespace glim2
