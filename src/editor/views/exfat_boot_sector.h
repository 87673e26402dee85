// The exFAT boot sector as the boot sector view shows it: its own field list,
// the boot checksum among them. The view itself (title, keys, layout) is the
// boot sector view's.
#pragma once
#include <string>
#include <vector>

#include "base/sector.h"
#include "fs/exfat_checksum.h"

namespace glim2 {

// The field lines of the view, after its title and rule.
std::vector<std::string> ExFatBootFieldLines(const Sector& bootSector, const ExFatChecksum& checksum);

}  // namespace glim2
