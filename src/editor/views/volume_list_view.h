// The volumes of the drive, for F6 on a sector that no remembered volume
// holds: every MBR, EBR and GPT partition (or the whole drive when it holds
// a volume without a table) with its place, its size and what it holds, told
// by the signatures of its content; Enter takes the selected one's volume
// (without its boot sector or superblock drawn first) and opens its folders.
#pragma once
#include <optional>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "editor/volume_registry.h"

namespace glim2 {

// The volume chosen, remembered; none on Esc or when the drive has no volume to list.
std::optional<Volume> ChooseVolume(Program& program);

// The volume of the partition that holds `sector` by the drive's partition
// tables, remembered as drawing its first structure would; none on a drive
// without a table, outside every partition or where its volume is not read.
std::optional<Volume> PartitionVolumeHolding(Program& program, SectorNumber sector);

}  // namespace glim2
