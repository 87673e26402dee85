// Opening the undo file, or refusing its place. It must be a regular file (or
// not exist yet: it is then made, 0600): a device, a FIFO or a socket would
// take the header and records in place of a file, or block. No other user may
// own it or write it, or they could forge the drive and the bytes glim2-undo
// writes back. In the default place, whose name glim2 chooses itself, no other
// user may read it either (it holds the drive's old bytes), its folder is the
// user's own and closed to the writes of others, and neither is a symbolic
// link. The checks are made on what was opened, never on a name looked up
// before.
#pragma once
#include <sys/stat.h>

#include <string>

#include "disk/undo_place.h"

namespace glim2 {

struct OpenedUndoFile {
  int fd = -1;  // read-write and appending; -1 when refused or failed
  bool created = false;
  std::string failure;  // why not, with the path, for standard error
  // Why not, briefly, for the prompt row: the place refused, or a folder or
  // file that could not be made or opened.
  std::string notice;
};

OpenedUndoFile OpenUndoFile(const UndoPlace& place);

// What gives another user the file's records ("принадлежит другому
// пользователю", ...), or "" when nothing does; readToo: reading counts too.
std::string ForeignAccess(const struct stat& info, bool readToo);

}  // namespace glim2
