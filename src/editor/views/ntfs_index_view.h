// An NTFS index node: an INDX record at the sector (the index record size of
// the volume that holds it, else 4096 bytes, read whole, its update sequence
// applied), or the $INDEX_ROOT of a directory's record. The entries in
// order with a selection, then those of deleted files that still stand in
// the slack past the last one. Enter opens the selected entry's file record,
// Ctrl-Enter the sub-node below it, through the directory's $INDEX_ALLOCATION.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/ntfs_index.h"

namespace glim2 {

ViewEnd NtfsIndexView(Program& program);
// The root node of the index of `directory`, whose record the record view shows.
ViewEnd IndexRootView(Program& program, const NtfsIndexRoot& root, const NtfsRecord& directory);

}  // namespace glim2
