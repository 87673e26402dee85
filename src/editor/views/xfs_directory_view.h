// One XFS directory block (of the volume's directory block size): a single
// block ("XDB3"/"XD2B"), a data block, a leaf, a node or a free-space block,
// told by its magic; its header and v5 CRC, then its entries (inode and
// name) or its hashes. Enter on an entry opens its inode; Ctrl-PgUp and
// Ctrl-PgDn show the directory block before and after it on the volume.
#pragma once
#include <cstdint>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "editor/views/xfs_walk.h"
#include "fs/xfs_volume.h"

namespace glim2 {

// The block at file-system block `fsBlock`, of folder `owner` (its v5 owner checked against it).
ViewEnd RunXfsDirectoryScreen(Program& program, const XfsVolume& volume, std::uint64_t fsBlock, std::uint64_t owner,
                              XfsNext& next);

}  // namespace glim2
