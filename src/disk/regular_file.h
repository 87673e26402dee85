// Opening a named file that must be an ordinary file, the way a shared
// folder such as /tmp demands: a FIFO, a device or a socket is refused before
// anything can block on it, and a symbolic link is followed only where the
// kernel's protected-symlinks rule would follow it (in a sticky folder that
// anyone may write, only a link of the user's own or of the folder's owner),
// whatever the system's setting, at every part of the name: the folders on
// the way are reached one descriptor at a time, so no part is looked at
// twice. A file made with O_CREAT that stands there already follows the
// protected-regular rule (in such a folder, only the user's own file or the
// folder owner's), and a file the drive is made of is never written.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace glim2 {

enum class FileRefusal {
  kNone,         // opened, or failed as the system says (errno)
  kNotAFile,     // a FIFO, a device or a socket
  kForeignLink,  // another user's link in a sticky folder anyone may write
  kDriveFile,    // the drive itself, or a file it is made of
  kForeignFile,  // another user's file in a sticky folder anyone may write
};

// A file as the kernel knows it, whatever its names.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};
bool SameFile(const struct stat& info, const FileIdentity& file);

// Where a name leads: the folder that holds its last part, open (O_PATH),
// and that part, which is no link there (or is nothing yet). throughLink:
// a link was followed on the way.
struct NamePlace {
  NamePlace() = default;
  ~NamePlace();
  NamePlace(NamePlace&& other) noexcept;
  NamePlace& operator=(NamePlace&& other) noexcept;
  int folder = -1;
  std::string last;
  bool throughLink = false;
};
// False when a link on the way is refused (refusal says so) or a part fails
// (errno: ENOENT, ENOTDIR, ELOOP after 40 links, ...).
bool FindNamePlace(const std::string& name, NamePlace& place, FileRefusal& refusal);

// Whether the protected-regular rule lets the user replace or open with
// O_CREAT the file `file` that stands in `folder`.
bool MayReplace(const struct stat& folder, const struct stat& file);

// What open(2) refuses beyond the system: a file the drive is made of, and
// the mode of a file made new (less the umask).
struct OpenChecks {
  const std::vector<FileIdentity>* driveFiles = nullptr;
  mode_t mode = 0666;
};

// open(2) of the name with these flags (O_RDONLY, O_WRONLY | O_CREAT |
// O_EXCL, ...), close-on-exec; -1 when it fails or is refused, and then
// refusal says which. A directory fails with EISDIR, as no refusal. O_TRUNC
// truncates only once the file opened has passed every check.
int OpenRegularFile(const std::string& name, int flags, FileRefusal& refusal, const OpenChecks& checks = {});

}  // namespace glim2
