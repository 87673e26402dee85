// The files a drive is made of, known at start-up: the image or the device
// node named, and every file an image uses besides itself. No file the user
// saves may be one of them, and what is saved gets the drive's own read
// protection.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "disk/regular_file.h"

namespace glim2 {

struct DriveFiles {
  std::vector<FileIdentity> files;
  // Every one of them lets others read it (the "other" read bit); a drive
  // not known as files (a remote export) is taken for one they cannot read.
  bool othersMayRead = true;

  // The mode a saved file is made with, less the umask: 0600 when others
  // cannot read the drive, else 0666.
  mode_t SavedFileMode() const { return othersMayRead ? 0666 : 0600; }
};

// The drive at `path` and the files `imageFiles` names (from the image's
// folder), as they stand now.
DriveFiles DriveFilesOf(const std::string& path, const std::vector<std::string>& imageFiles);

}  // namespace glim2
