// The lines written to standard error when the run ends: the files an image
// used besides itself, that the drive was opened read-only because the
// system holds it, why writes were refused for want of their undo record, and
// after writes the undo file with its records, for glim2-undo.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "disk/undo_disk.h"

namespace glim2 {

void WriteEndNotes(std::ostream& err, const std::string& drivePath, const UndoDisk& disk,
                   const std::vector<std::string>& imageFiles = {});

}  // namespace glim2
