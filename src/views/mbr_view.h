// The sector as a master boot record: one partition entry in detail and all
// four as start, size and end; Enter jumps to the selected partition.
#pragma once
#include <cstdint>
#include <string_view>

#include "state/program.h"

namespace glim2 {

// The name of a partition system code; empty for codes it does not know.
std::string_view PartitionTypeName(std::uint8_t systemCode);
void MbrView(Program& program);

}  // namespace glim2
