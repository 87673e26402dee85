// glim2-undo: puts the sectors an undo file recorded back to their previous
// bytes, newest record first, and names every sector it leaves alone.
//   glim2-undo [-n] [-f] [--format FORMAT] UNDOFILE [DRIVE]
// Exit status: 0 everything restored (or nothing left to do); 1 a sector was
// left alone (it no longer holds what glim2 wrote there, or its previous
// bytes were never known); 2 nothing written: bad arguments, an undo file that
// is damaged or of a drive of another size, one that another user owns or may
// write (without -f), a drive that cannot be opened or written; or a read or
// write of the drive failed on the way (stopped there). The drive and its size
// go to standard error before the first write (and under -n). When everything
// was restored the undo file keeps only its header.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/drive_map.h"
#include "disk/undo_reader.h"

namespace glim2 {

struct ReplayOptions {
  bool listOnly = false;  // -n: say what would be done, write nothing
  // -f: restore a sector changed since glim2 wrote it, and from an undo file
  // that another user owns or may write
  bool force = false;
  // --format: the image's format, as glim2 was told it; empty: probed
  std::string format;
};

// The replay itself, on a drive that is open (writable unless listOnly).
int ReplayUndo(UndoReader& reader, DiskServices& drive, const ReplayOptions& options, std::ostream& out,
               std::ostream& err);

// The whole program; arguments without the program name. The drive's backend
// is chosen as glim2 chooses it, so an image or an NBD drive is put back too.
int RunUndoProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& environment, std::ostream& out,
                   std::ostream& err);

}  // namespace glim2
