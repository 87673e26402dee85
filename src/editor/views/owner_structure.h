// F6 right after Shift-F6 named a structure of a file system (or a sector
// outside every volume): the view of that structure, where one shows it —
// the boot sector and its copies, the FAT, an $MFT record, the ext
// superblock, group descriptors and inode tables, XFS's superblock, AG
// headers and inode chunks, a partition table or the GPT; NTFS's metafiles,
// which it names as files of the root, by their records.
#pragma once
#include <optional>

#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// How the view ended; none where no view shows the structure.
std::optional<ViewEnd> OwnerStructureView(Program& program, const Program::OwnerFile& owner);

}  // namespace glim2
