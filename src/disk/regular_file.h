// Opening a named file that must be an ordinary file, the way a shared
// folder such as /tmp demands: a FIFO, a device or a socket is refused before
// anything can block on it, and a symbolic link is followed only where the
// kernel's protected-symlinks rule would follow it (in a sticky folder that
// anyone may write, only a link of the user's own or of the folder's owner).
#pragma once
#include <string>

namespace glim2 {

enum class FileRefusal {
  kNone,         // opened, or failed as the system says (errno)
  kNotAFile,     // a FIFO, a device or a socket
  kForeignLink,  // another user's link in a sticky folder anyone may write
};

// open(2) of the name with these flags (O_RDONLY, O_WRONLY | O_CREAT |
// O_EXCL, ...), close-on-exec; -1 when it fails or is refused, and then
// refusal says which. A directory fails with EISDIR, as no refusal.
int OpenRegularFile(const std::string& name, int flags, FileRefusal& refusal);

}  // namespace glim2
