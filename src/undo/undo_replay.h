// glim2-undo: puts the sectors an undo file recorded back to their previous
// bytes, newest record first, and names every sector it leaves alone.
//   glim2-undo [-n] [-f] UNDOFILE [DRIVE]
// Exit status: 0 everything restored (or nothing left to do); 1 a sector was
// left alone (it no longer holds what glim2 wrote there, or its previous
// bytes were never known); 2 nothing written: bad arguments, an undo file that
// is damaged or of a drive of another size, a drive that cannot be opened or
// written; or a read or write of the drive failed on the way (stopped there).
// When everything was restored the undo file keeps only its header.
#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/drive_map.h"
#include "undo/undo_reader.h"

namespace glim2 {

struct ReplayOptions {
  bool listOnly = false;  // -n: say what would be done, write nothing
  bool force = false;     // -f: restore a sector changed since glim2 wrote it
};

// The replay itself, on a drive that is open (writable unless listOnly).
int ReplayUndo(UndoReader& reader, DiskServices& drive, const ReplayOptions& options, std::ostream& out,
               std::ostream& err);

// Opens the drive of a path (read-only when asked); the program's own chooses
// the backend as glim2 does, so an image or an NBD drive is put back too.
using DriveOpener = std::function<std::unique_ptr<DiskServices>(const std::string& path, bool readOnly)>;

// The whole program; arguments without the program name. Without an opener
// the drive is a file or a device.
int RunUndoProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& environment, std::ostream& out,
                   std::ostream& err, const DriveOpener& open = {});

}  // namespace glim2
