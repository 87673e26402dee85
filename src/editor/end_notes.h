// The lines written to standard error when the run ends: that the drive was
// opened read-only because the system holds it, and why writes were refused
// for want of their undo record.
#pragma once
#include <ostream>
#include <string>

#include "disk/undo_disk.h"

namespace glim2 {

void WriteEndNotes(std::ostream& err, const std::string& drivePath, const UndoDisk& disk);

}  // namespace glim2
