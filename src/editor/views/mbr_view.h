// The sector as a master boot record: one partition entry in detail and all
// four as start, size and end; Enter jumps to the selected partition. In an
// extended boot record the link to the next one counts from the start of the
// extended partition entered last, when that partition holds the record.
#pragma once
#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/partition_types.h"

namespace glim2 {

ViewEnd MbrView(Program& program);

}  // namespace glim2
