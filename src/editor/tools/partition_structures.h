// The partition tables of the drive as owners of their sectors, for a sector
// no volume holds: the MBR, each EBR of the extended partition's chain, the
// GPT header and its table of partitions, and their copies at the drive's end.
#pragma once
#include <string>

#include "base/sector_number.h"

namespace glim2 {

struct Program;

// The table `sector` is (code page 866), or empty where it is none.
std::string PartitionStructureAt(Program& program, SectorNumber sector);

}  // namespace glim2
