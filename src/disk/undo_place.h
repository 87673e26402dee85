// Where the undo file of a drive lives. GLIM2_UNDO=PATH names it, and
// GLIM2_UNDO=off records nothing; otherwise it is a file of its own for each
// drive in $XDG_STATE_HOME/glim2/ (~/.local/state/glim2/ when that is unset),
// named from the drive's path.
#pragma once
#include <string>

#include "disk/drive_map.h"

namespace glim2 {

struct UndoPlace {
  bool off = false;     // GLIM2_UNDO=off
  std::string file;     // empty when no place could be found (see failure)
  std::string folder;   // the folder glim2 makes (0700) for the default place
  std::string failure;  // why there is no place: every write is then refused
};

// The drive's path as the undo file names it: absolute when it names an
// existing file or device (so glim2-undo finds it from any folder), as given
// otherwise (an address that is not a path).
std::string UndoDrivePath(const std::string& drivePath);
// The file name for a drive path: "/" becomes "-", every byte but a letter,
// digit, "_" and an inner "." becomes %XX, then ".undo"; a path that is not
// absolute starts with "~". Different paths never give one name. Very long names keep their end and a hash of the whole
// path.
std::string UndoFileName(const std::string& drivePath);
UndoPlace UndoPlaceFor(const std::string& drivePath, const EnvironmentLookup& environment);

}  // namespace glim2
