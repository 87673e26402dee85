#include "disk/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace glim2 {
namespace {

// The folder that holds the name's last component.
std::string FolderOf(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The kernel's rule for fs.protected_symlinks=1, applied whatever the
// system's setting: a link in a sticky, world-writable folder is followed
// only by its owner, or when the folder's owner made it.
bool MayFollow(const std::string& name, const struct stat& link) {
  struct stat folder {};
  if (::stat(FolderOf(name).c_str(), &folder) != 0) return false;
  bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

bool NoFile(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

}  // namespace

int OpenRegularFile(const std::string& name, int flags, FileRefusal& refusal) {
  refusal = FileRefusal::kNone;
  struct stat seen {};
  bool follow = false;
  if (::lstat(name.c_str(), &seen) == 0) {
    if (S_ISLNK(seen.st_mode)) {
      if (!MayFollow(name, seen)) {
        refusal = FileRefusal::kForeignLink;
        errno = EACCES;
        return -1;
      }
      follow = true;
      // A link to nothing yet: a save makes the file it names.
      if (::stat(name.c_str(), &seen) != 0) seen.st_mode = S_IFREG;
    }
    // Refused unopened: opening a device may already do something to it.
    if (NoFile(seen.st_mode)) {
      refusal = FileRefusal::kNotAFile;
      errno = EACCES;
      return -1;
    }
  }
  // Should the name change between the look and the open, a link that was
  // not looked at is not followed, and nothing blocks in the open. A link
  // that may be followed may name a file still to be made.
  if (follow) flags &= ~O_EXCL;
  int fd;
  do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW), 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat opened {};
  int error = EACCES;
  if (::fstat(fd, &opened) != 0) {
    error = errno;
  } else if (S_ISDIR(opened.st_mode)) {
    error = EISDIR;
  } else if (NoFile(opened.st_mode)) {
    refusal = FileRefusal::kNotAFile;
  } else if (int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
  } else {
    return fd;
  }
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace glim2
