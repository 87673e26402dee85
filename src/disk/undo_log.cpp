/*
 * Appends undo records through one descriptor, with end_ marking the last whole record boundary.
 * Append calls Open when no descriptor is held; Open locks the file, writes or checks its header
 * and cuts a partial tail, which sets headerSize_ and end_ before any record is written. Errors
 * pass through Fail, which closes the descriptor, so a later Append starts again at Open unless
 * broken_ has been set.
 */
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
#include "disk/undo_file_open.h"
#include "lang/catalog.h"

namespace glim2 {
namespace {

std::string Reason() { return std::strerror(errno); }

// A new file's name lasts only once its folder is on the disk too.
void SyncFolderOf(const std::string& file) {
  // "/a/b.undo" gives "/a/"; a bare "b.undo" has no slash, so npos + 1 wraps to 0, the folder is
  // empty and "." is opened instead.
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

// Returns false so that callers can return it directly. Closing also gives up the lock, and a call
// without a notice clears the one from an earlier failure.
bool UndoLog::Fail(const std::string& why, const std::string& notice) {
  failure_ = why;
  notice_ = notice;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  return false;
}

bool UndoLog::Open(const UndoHeader& header) {
  const std::string& file = place_.file;
  if (file.empty()) return Fail(place_.failure, Tr("Нет папки для файла отмены: запись запрещена"));
  OpenedUndoFile opened = OpenUndoFile(place_);
  if (opened.fd < 0) return Fail(opened.failure, opened.notice);
  fd_ = opened.fd;
  bool created = opened.created;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    return Fail(file + Tr(" занят другой программой glim2 или glim2-undo"),
                Tr("Файл отмены занят другой программой glim2: запись запрещена"));
  struct stat info {};
  // The size is taken after the lock, so another glim2 cannot append between this and the
  // arithmetic on it below.
  if (::fstat(fd_, &info) != 0) return Fail(Tr("не удалось открыть ") + file + ": " + Reason());

  std::vector<std::uint8_t> expected = EncodeUndoHeader(header);
  std::vector<std::uint8_t> start(expected.size());
  // pread leaves the file offset where it was, so checking the start does not move later writes.
  ssize_t n = ::pread(fd_, start.data(), start.size(), 0);
  // A header cut short is what a run ended while making the file leaves.
  bool torn = n >= 0 && n < static_cast<ssize_t>(expected.size()) &&
              std::equal(start.begin(), start.begin() + n, expected.begin());
  if (torn && n > 0 && ::ftruncate(fd_, 0) != 0)
    return Fail(Tr("не удалось записать в ") + file + ": " + Reason());
  if (info.st_size == 0 || torn) {
    if (!WriteAll(fd_, expected.data(), expected.size()) || ::fdatasync(fd_) != 0)
      return Fail(Tr("не удалось записать в ") + file + ": " + Reason());
    if (created) SyncFolderOf(file);
    end_ = headerSize_ = expected.size();
    return true;
  }
  UndoHeader found;
  std::size_t headerSize = 0;
  if (n != static_cast<ssize_t>(start.size()) ||
      DecodeUndoHeader(start.data(), start.size(), found, headerSize) != UndoHeaderResult::kOk ||
      found.drivePath != header.drivePath || found.driveSectors != header.driveSectors)
    return Fail(file + Tr(" не файл отмены этого диска (") + header.drivePath + ", " + std::to_string(header.driveSectors) +
                    " " + TrPlural(header.driveSectors, "сектор", "сектора", "секторов") + ")",
                Tr("Файл отмены другого диска: запись запрещена"));
  auto size = static_cast<std::uint64_t>(info.st_size);
  headerSize_ = headerSize;
  // Rounds down to whole records: two and a half records after the header give headerSize + 2 *
  // kUndoRecordSize, and the half is cut off.
  end_ = headerSize + (size - headerSize) / kUndoRecordSize * kUndoRecordSize;
  if (end_ != size && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
    return Fail(Tr("не удалось записать в ") + file + ": " + Reason());
  return true;
}

bool UndoLog::Append(const UndoHeader& header, const std::uint8_t* records, std::size_t count) {
  if (broken_) return false;
  if (fd_ < 0 && !Open(header)) return false;
  if (WriteAll(fd_, records, count * kUndoRecordSize)) {
    end_ += count * kUndoRecordSize;
    appended_ += count;
    return true;
  }
  // The reason is built before ftruncate, which may overwrite errno.
  std::string why = Tr("не удалось записать в ") + place_.file + ": " + Reason();
  // Records after a torn one would be read at the wrong place.
  if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0) broken_ = true;
  return Fail(why);
}

bool UndoLog::Sync() {
  if (broken_ || fd_ < 0) return false;
  if (::fdatasync(fd_) == 0) return true;
  // A repeated fdatasync may succeed although the kernel has dropped the unwritten data, so the
  // log stays refused instead of trying again.
  broken_ = true;
  return Fail(Tr("не удалось записать на диск ") + place_.file + ": " + Reason());
}

}  // namespace glim2
