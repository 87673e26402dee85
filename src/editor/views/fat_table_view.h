// The sector as a table of FAT entries (FAT12, FAT16, FAT32, exFAT), through
// the layout of the volume that holds it (else of the last boot sector
// shown): one row per entry that begins in the sector, with what its value
// means. Enter jumps to the selected cluster;
// Ctrl-Enter follows the value to the entry it names, so that repeated
// presses walk a chain. Without a layout, or outside its FAT area, the view
// rings the bell and opens nothing.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// What a value means, as the view's last column says it (code page 866).
std::string FatMeaningText(const VolumeLayout& layout, std::uint64_t cluster, std::uint32_t value);

ViewEnd FatTableView(Program& program);

}  // namespace glim2
