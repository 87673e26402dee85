// The sector as the start of an NTFS file record: the record is read whole
// (the file record size of the volume that holds it, else 1024 bytes) with
// its update sequence applied to the view's copy; the header, the
// attributes with a selection, and the selected one's details: the file
// name, the times, the runs. Enter follows the selected attribute (its first
// run with clusters, or the run Tab chose; the parent folder of a $FILE_NAME;
// the index view of an $INDEX_ROOT), Ctrl-Enter opens the base record,
// Ctrl-PgUp and Ctrl-PgDn the neighbouring records and Shift-F5 any record,
// found through the runs of $MFT. F2 saves the selected $DATA stream, else
// the unnamed one, to a host file.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

ViewEnd MftRecordView(Program& program);

}  // namespace glim2
