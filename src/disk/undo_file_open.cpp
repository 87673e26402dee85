#include "disk/undo_file_open.h"
#include "lang/catalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace glim2 {
namespace {

constexpr char kSymlink[] = "является символической ссылкой";
constexpr char kNotAFile[] = "не обычный файл";
constexpr char kFolderNotMade[] = "Не удалось создать папку файлов отмены: запись запрещена";

std::string Reason() { return std::strerror(errno); }

// Makes every missing folder of the path, each 0700 as the XDG rules ask. The
// folders above glim2's own are the user's business: only made, not checked.
bool MakeFolders(const std::string& folder, OpenedUndoFile& refusal) {
  for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
    if (slash < folder.size() && folder[slash] != '/') continue;
    std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) {
      ::chmod(part.c_str(), 0700);  // whatever the umask
    } else if (errno != EEXIST) {
      refusal.failure = Tr("не удалось создать папку ") + part + ": " + Reason();
      refusal.notice = Tr(kFolderNotMade);
      return false;
    }
  }
  return true;
}

OpenedUndoFile Refused(bool folder, const std::string& path, const std::string& why) {
  OpenedUndoFile refused;
  refused.failure = (folder ? Tr("папка файлов отмены ") : Tr("файл отмены ")) + path + " " + why;
  refused.notice = (folder ? Tr("Папка файлов отмены ") : Tr("Файл отмены ")) + why + Tr(": запись запрещена");
  return refused;
}

// The default place's folder, opened as itself (O_PATH: nothing of it is
// read, and a link is not followed), as the folder the file is opened in.
int OpenOwnFolder(const std::string& folder, OpenedUndoFile& refusal) {
  if (!MakeFolders(folder, refusal)) return -1;
  int fd = ::open(folder.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    refusal.failure = Tr("не удалось открыть папку ") + folder + ": " + Reason();
    refusal.notice = Tr("Не удалось открыть папку файлов отмены: запись запрещена");
  } else if (S_ISLNK(info.st_mode)) {
    refusal = Refused(true, folder, Tr(kSymlink));
  } else if (!S_ISDIR(info.st_mode)) {
    refusal.failure = Tr("не удалось создать папку ") + folder + ": " + std::strerror(ENOTDIR);
    refusal.notice = Tr(kFolderNotMade);
  } else if (info.st_uid != ::geteuid()) {
    refusal = Refused(true, folder, Tr("принадлежит другому пользователю"));
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = Refused(true, folder, Tr("открыта другим пользователям для записи"));
  } else {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

std::string ForeignAccess(const struct stat& info, bool readToo) {
  if (info.st_uid != ::geteuid()) return Tr("принадлежит другому пользователю");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Tr("открыт другим пользователям для записи");
  if (readToo && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) return Tr("доступен другим пользователям для чтения");
  return "";
}

OpenedUndoFile OpenUndoFile(const UndoPlace& place) {
  const std::string& file = place.file;
  const bool own = !place.folder.empty();
  int folder = AT_FDCWD;
  std::string name = file;
  if (own) {
    OpenedUndoFile refusal;
    if ((folder = OpenOwnFolder(place.folder, refusal)) < 0) return refusal;
    name = file.substr(file.find_last_of('/') + 1);
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer (a regular file
  // ignores it). In the default place the name is glim2's own: a link there
  // is not followed; the user may point GLIM2_UNDO at one.
  int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (own ? O_NOFOLLOW : 0);
  OpenedUndoFile opened;
  opened.fd = ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
  opened.created = opened.fd >= 0;
  if (!opened.created && errno == EEXIST) opened.fd = ::openat(folder, name.c_str(), flags);
  int openError = errno;
  if (own) ::close(folder);
  if (opened.fd < 0) {
    if (own && openError == ELOOP) return Refused(false, file, Tr(kSymlink));
    // A socket, a device without its driver, a folder.
    if (openError == ENXIO || openError == ENODEV || openError == EISDIR) return Refused(false, file, Tr(kNotAFile));
    opened.failure = Tr("не удалось открыть ") + file + ": " + std::strerror(openError);
    opened.notice = Tr("Не удалось открыть файл отмены: запись запрещена");
    return opened;
  }
  if (opened.created) ::fchmod(opened.fd, 0600);  // whatever the umask
  struct stat info {};
  std::string refusal;
  if (::fstat(opened.fd, &info) != 0)
    opened.failure = Tr("не удалось открыть ") + file + ": " + Reason();
  else
    refusal = S_ISREG(info.st_mode) ? ForeignAccess(info, own) : Tr(kNotAFile);
  if (refusal.empty() && opened.failure.empty()) return opened;
  ::close(opened.fd);
  if (!refusal.empty()) return Refused(false, file, refusal);
  opened.fd = -1;
  return opened;
}

}  // namespace glim2
