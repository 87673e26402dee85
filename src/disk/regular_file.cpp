/*
 * Resolves a name part by part with openat, holding the folder reached so far as an O_PATH
 * descriptor, and opens the last part relative to that folder. FindNamePlace does the walk and
 * applies the link rule; OpenRegularFile then looks at what stands in the place, opens it and
 * checks the opened descriptor before handing it to the caller. Failures travel in errno, and a
 * refusal made by the rules here also sets the FileRefusal.
 */
#include "disk/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

namespace glim2 {
namespace {

// As many links as the kernel follows in one name.
constexpr int kMostLinks = 40;

// Both bits are needed: a folder of mode 1777 counts, while one of mode 0777 does not, and the
// link and file rules then let everything in it pass.
bool Shared(const struct stat& folder) { return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0; }

// The kernel's rule for fs.protected_symlinks=1, applied whatever the
// system's setting: a link in a sticky, world-writable folder is followed
// only by its owner, or when the folder's owner made it.
bool MayFollow(const struct stat& folder, const struct stat& link) {
  return !Shared(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Directories are left out so that the caller can answer EISDIR for them instead of a refusal.
bool NoFile(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

// The parts of a name in order; empty ones (from "//" or a final "/") left out.
void PushParts(const std::string& name, std::deque<std::string>& parts) {
  // Gathered apart and put in front as one block, so that a link's target comes before what is
  // left of the name: target "a/b" with "c" still to go gives a, b, c.
  std::deque<std::string> found;
  for (std::size_t at = 0; at <= name.size();) {
    // Without a further slash find gives npos, clipped here to the size; at then becomes size + 1
    // and ends the loop. "/a//b" has ends at 0, 2, 3 and 5 and yields a and b.
    std::size_t end = std::min(name.find('/', at), name.size());
    if (end > at) found.push_back(name.substr(at, end - at));
    at = end + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

int OpenFolder(const char* name) { return ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC); }

void Replace(int& fd, int with) {
  if (fd >= 0) ::close(fd);
  fd = with;
}

}  // namespace

// Inode numbers repeat between file systems, so the device must match too.
bool SameFile(const struct stat& info, const FileIdentity& file) {
  return info.st_dev == file.device && info.st_ino == file.inode;
}

NamePlace::~NamePlace() {
  if (folder >= 0) ::close(folder);
}

// The source is left with -1, so its destructor does not close the folder that now belongs here.
NamePlace::NamePlace(NamePlace&& other) noexcept
    : folder(std::exchange(other.folder, -1)), last(std::move(other.last)), throughLink(other.throughLink) {}

NamePlace& NamePlace::operator=(NamePlace&& other) noexcept {
  if (this != &other) {
    Replace(folder, std::exchange(other.folder, -1));
    last = std::move(other.last);
    throughLink = other.throughLink;
  }
  return *this;
}

bool FindNamePlace(const std::string& name, NamePlace& place, FileRefusal& refusal) {
  refusal = FileRefusal::kNone;
  // Also closes a folder left in place by an earlier call.
  place = NamePlace{};
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  std::deque<std::string> parts;
  PushParts(name, parts);
  place.folder = OpenFolder(name[0] == '/' ? "/" : ".");
  if (place.folder < 0) return false;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.front());
    parts.pop_front();
    // Each part is opened where it stands, not followed: what is looked at is
    // what is then used, should the name change meanwhile.
    int at = ::openat(place.folder, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) {
      // Only a missing last part is a success, so that a caller can create it; a missing folder on
      // the way fails.
      if (errno != ENOENT || !parts.empty()) return false;
      place.last = part;  // the last part, not there yet
      return true;
    }
    struct stat seen {}, folder {};
    if (::fstat(at, &seen) != 0 || ::fstat(place.folder, &folder) != 0) {
      // close may overwrite errno, so the cause is kept across it.
      int error = errno;
      ::close(at);
      errno = error;
      return false;
    }
    if (S_ISLNK(seen.st_mode)) {
      char target[PATH_MAX];
      ssize_t length = -1;
      // Counted over the whole walk, links inside targets included: the 41st fails.
      if (++links > kMostLinks) {
        errno = ELOOP;
      } else if (!MayFollow(folder, seen)) {
        refusal = FileRefusal::kForeignLink;
        errno = EACCES;
      } else {
        // The empty path makes readlinkat read the very link that at holds open. A result that
        // fills the buffer may have been cut short, so it counts as too long.
        length = ::readlinkat(at, "", target, sizeof target);
        if (length >= static_cast<ssize_t>(sizeof target)) {
          length = -1;
          errno = ENAMETOOLONG;
        }
      }
      ::close(at);
      if (length <= 0) return false;
      const std::string text(target, static_cast<std::size_t>(length));
      // A relative target goes on from the folder that holds the link, so only an absolute one
      // moves the walk.
      if (text[0] == '/') Replace(place.folder, OpenFolder("/"));
      if (place.folder < 0) return false;
      PushParts(text, parts);
      place.throughLink = true;
      continue;
    }
    if (parts.empty()) {
      ::close(at);
      place.last = part;
      return true;
    }
    if (!S_ISDIR(seen.st_mode)) {
      ::close(at);
      errno = ENOTDIR;
      return false;
    }
    // The folder takes over at, which is therefore not closed here.
    Replace(place.folder, at);
  }
  place.last = ".";  // the name was the folder itself ("/", "dir/.")
  return true;
}

bool MayReplace(const struct stat& folder, const struct stat& file) {
  return !Shared(folder) || file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

int OpenRegularFile(const std::string& name, int flags, FileRefusal& refusal, const OpenChecks& checks) {
  NamePlace place;
  if (!FindNamePlace(name, place, refusal)) return -1;
  struct stat seen {};
  // Refused unopened: opening a device may already do something to it.
  if (::fstatat(place.folder, place.last.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && NoFile(seen.st_mode)) {
    refusal = FileRefusal::kNotAFile;
    errno = EACCES;
    return -1;
  }
  // Kept out of the open and done by ftruncate as the last step, so a file refused by a check
  // keeps its contents.
  const bool truncate = (flags & O_TRUNC) != 0;
  int fd;
  // The name may have changed since the look above: O_NONBLOCK keeps a FIFO from blocking the
  // open, and O_NOFOLLOW makes a link fail.
  do fd = ::openat(place.folder, place.last.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW,
                   checks.mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat opened {}, folder {};
  // Stands for the refusals, which set only refusal; the other failures put their own error here.
  int error = EACCES;
  const std::vector<FileIdentity> none;
  const std::vector<FileIdentity>& drive = checks.driveFiles ? *checks.driveFiles : none;
  if (::fstat(fd, &opened) != 0 || ::fstat(place.folder, &folder) != 0) {
    error = errno;
  } else if (S_ISDIR(opened.st_mode)) {
    error = EISDIR;
  } else if (NoFile(opened.st_mode)) {
    refusal = FileRefusal::kNotAFile;
  } else if (std::any_of(drive.begin(), drive.end(), [&](const FileIdentity& f) { return SameFile(opened, f); })) {
    refusal = FileRefusal::kDriveFile;
  } else if ((flags & O_CREAT) != 0 && !MayReplace(folder, opened)) {
    refusal = FileRefusal::kForeignFile;
  } else if (int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    error = errno;
  } else if (truncate && ::ftruncate(fd, 0) != 0) {
    error = errno;
  } else {
    return fd;
  }
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace glim2
