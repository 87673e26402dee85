/*
 * Opens an undo file under an exclusive lock, validates it whole, then serves records by index.
 * Open must succeed first: it sets headerSize_ and records_, from which Read computes offsets and
 * Clear the length to keep. The descriptor, and the lock with it, is held until the destructor, so
 * the file stays locked through a replay and the final Clear.
 */
#include "disk/undo_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "disk/undo_file_open.h"
#include "lang/catalog.h"

namespace glim2 {
namespace {

// Records are checked in batches of this many.
constexpr std::size_t kBatch = 2048;

// Fills the whole buffer or fails: short reads continue where they stopped, an interrupted call is
// repeated, and reaching the end of the file early is a failure. A length of 0 succeeds without
// reading.
bool ReadAt(int fd, std::uint8_t* bytes, std::size_t length, std::uint64_t offset) {
  while (length > 0) {
    ssize_t n = ::pread(fd, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

UndoReader::~UndoReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool UndoReader::Fail(const std::string& why) {
  failure_ = why;
  return false;
}

bool UndoReader::Open(const std::string& path) {
  // Read-write when allowed, so that Clear can drop the records later; a
  // FIFO must not make the open wait.
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = ::open(path.c_str(), O_RDWR | flags);
  // With a read-only descriptor the records can still be read, but Clear will fail at ftruncate.
  if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | flags);
  if (fd_ < 0) return Fail(Tr("не удалось открыть ") + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return Fail(path + Tr(" не файл отмены glim2"));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return Fail(path + Tr(" занят: с ним сейчас работает glim2"));
  // Only noted here, not refused: the caller decides whether to go on.
  foreignAccess_ = ForeignAccess(info, false);
  auto size = static_cast<std::uint64_t>(info.st_size);

  // The buffer is no longer than the file, since ReadAt would fail on a short one before the
  // header could be judged.
  std::vector<std::uint8_t> start(std::min<std::uint64_t>(size, 8192));
  if (!ReadAt(fd_, start.data(), start.size(), 0)) return Fail(Tr("не удалось прочитать ") + path);
  std::size_t headerSize = 0;
  switch (DecodeUndoHeader(start.data(), start.size(), header_, headerSize)) {
    case UndoHeaderResult::kOk:
      break;
    case UndoHeaderResult::kUnknownVersion:
      return Fail(path + Tr(": неизвестная версия файла отмены"));
    case UndoHeaderResult::kNotAnUndoFile:
      return Fail(path + Tr(" не файл отмены glim2"));
    case UndoHeaderResult::kIncomplete:
    case UndoHeaderResult::kDamaged:
      return Fail(path + Tr(" повреждён: заголовок не сходится"));
  }
  headerSize_ = headerSize;
  records_ = (size - headerSize_) / kUndoRecordSize;
  torn_ = (size - headerSize_) % kUndoRecordSize;

  std::vector<std::uint8_t> batch(kBatch * kUndoRecordSize);
  UndoRecord record;
  for (std::uint64_t first = 0; first < records_; first += kBatch) {
    // The last batch may be shorter: 5000 records are checked as 2048, 2048 and 904.
    std::size_t count = std::min<std::uint64_t>(kBatch, records_ - first);
    if (!ReadAt(fd_, batch.data(), count * kUndoRecordSize, headerSize_ + first * kUndoRecordSize))
      return Fail(Tr("не удалось прочитать ") + path);
    for (std::size_t i = 0; i < count; ++i) {
      bool sound = DecodeUndoRecord(batch.data() + i * kUndoRecordSize, record);
      // A record that decodes well is still refused when its sector lies past the drive's end. The
      // message counts records from 1, while Read counts from 0.
      if (!sound || record.sector >= header_.driveSectors)
        return Fail(path + Tr(" повреждён: запись ") + std::to_string(first + i + 1) + Tr(" (смещение ") +
                    std::to_string(headerSize_ + (first + i) * kUndoRecordSize) + Tr(") не сходится"));
    }
  }
  return true;
}

bool UndoReader::Read(std::uint64_t index, UndoRecord& record) {
  std::uint8_t bytes[kUndoRecordSize];
  // The bound keeps a torn tail out of reach, and the record is decoded afresh from the file, not
  // taken from what Open checked.
  return index < records_ && ReadAt(fd_, bytes, sizeof bytes, headerSize_ + index * kUndoRecordSize) &&
         DecodeUndoRecord(bytes, record);
}

}  // namespace glim2

namespace glim2 {

// Keeps the header, so the file still belongs to its drive. The counts are reset only when both
// the cut and the sync succeed.
bool UndoReader::Clear() {
  if (::ftruncate(fd_, static_cast<off_t>(headerSize_)) != 0 || ::fdatasync(fd_) != 0) return false;
  records_ = 0;
  torn_ = 0;
  return true;
}

}  // namespace glim2
