// Names of partition types: the system codes of a partition table entry and
// the type GUIDs of a GUID partition table. Short names, in English as the
// tools that make the partitions print them; an unknown type has none.
#pragma once
#include <cstdint>
#include <string_view>

namespace glim2 {

// The name of a partition system code; empty for codes it does not know.
std::string_view PartitionTypeName(std::uint8_t systemCode);
// The name of a type GUID given in its text form (upper-case hex); empty for
// GUIDs it does not know.
std::string_view GptTypeName(std::string_view guidText);

}  // namespace glim2
