#include "disk/undo_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/write_all.h"

namespace glim2 {
namespace {

std::string Reason() { return std::strerror(errno); }

// Makes every missing folder of the path, each 0700 as the XDG rules ask.
bool MakeFolders(const std::string& folder, std::string& failure) {
  for (std::size_t slash = 1; slash <= folder.size(); ++slash) {
    if (slash < folder.size() && folder[slash] != '/') continue;
    std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) {
      ::chmod(part.c_str(), 0700);  // whatever the umask
    } else if (errno != EEXIST) {
      failure = "не удалось создать папку " + part + ": " + Reason();
      return false;
    }
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    failure = "не удалось создать папку " + folder + ": " + std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

// A new file's name lasts only once its folder is on the disk too.
void SyncFolderOf(const std::string& file) {
  std::string folder = file.substr(0, file.find_last_of('/') + 1);
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

UndoLog::~UndoLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool UndoLog::Fail(const std::string& why) {
  failure_ = why;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool UndoLog::Open(const UndoHeader& header) {
  const std::string& file = place_.file;
  if (file.empty()) return Fail(place_.failure);
  if (!place_.folder.empty() && !MakeFolders(place_.folder, failure_)) return false;
  // In the default place the name is glim2's own: a link there is not followed.
  int flags = O_RDWR | O_APPEND | O_CLOEXEC | (place_.folder.empty() ? 0 : O_NOFOLLOW);
  fd_ = ::open(file.c_str(), flags | O_CREAT | O_EXCL, 0600);
  bool created = fd_ >= 0;
  if (!created && errno == EEXIST) fd_ = ::open(file.c_str(), flags);
  if (fd_ < 0) return Fail("не удалось открыть " + file + ": " + Reason());
  if (created) ::fchmod(fd_, 0600);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(file + " занят другой программой glim2 или glim2-undo");
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return Fail("не удалось открыть " + file + ": " + Reason());

  std::vector<std::uint8_t> expected = EncodeUndoHeader(header);
  std::vector<std::uint8_t> start(expected.size());
  ssize_t n = ::pread(fd_, start.data(), start.size(), 0);
  // A header cut short is what a run ended while making the file leaves.
  bool torn = n >= 0 && n < static_cast<ssize_t>(expected.size()) &&
              std::equal(start.begin(), start.begin() + n, expected.begin());
  if (torn && n > 0 && ::ftruncate(fd_, 0) != 0) return Fail("не удалось записать в " + file + ": " + Reason());
  if (info.st_size == 0 || torn) {
    if (!WriteAll(fd_, expected.data(), expected.size()) || ::fdatasync(fd_) != 0)
      return Fail("не удалось записать в " + file + ": " + Reason());
    if (created) SyncFolderOf(file);
    end_ = expected.size();
    return true;
  }
  UndoHeader found;
  std::size_t headerSize = 0;
  if (n != static_cast<ssize_t>(start.size()) ||
      DecodeUndoHeader(start.data(), start.size(), found, headerSize) != UndoHeaderResult::kOk ||
      found.drivePath != header.drivePath || found.driveSectors != header.driveSectors)
    return Fail(file + " не файл отмены этого диска (" + header.drivePath + ", " + std::to_string(header.driveSectors) +
                " секторов)");
  auto size = static_cast<std::uint64_t>(info.st_size);
  end_ = headerSize + (size - headerSize) / kUndoRecordSize * kUndoRecordSize;
  if (end_ != size && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
    return Fail("не удалось записать в " + file + ": " + Reason());
  return true;
}

bool UndoLog::Append(const UndoHeader& header, const std::uint8_t* records, std::size_t count) {
  if (broken_) return false;
  if (fd_ < 0 && !Open(header)) return false;
  if (WriteAll(fd_, records, count * kUndoRecordSize)) {
    end_ += count * kUndoRecordSize;
    return true;
  }
  std::string why = "не удалось записать в " + place_.file + ": " + Reason();
  // Records after a torn one would be read at the wrong place.
  if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) broken_ = true;
  return Fail(why);
}

bool UndoLog::Sync() {
  if (broken_ || fd_ < 0) return false;
  if (::fdatasync(fd_) == 0) return true;
  broken_ = true;
  return Fail("не удалось записать на диск " + place_.file + ": " + Reason());
}

}  // namespace glim2
