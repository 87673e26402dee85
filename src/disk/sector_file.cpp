/*
 * Moves records through one buffer that serves either reading or writing while a file is open.
 * Reads refill it when it runs empty; writes gather in it until Flush sends them out, and Close
 * flushes the rest. A failed write is remembered, so later writes and Close report it too.
 */
#include "disk/sector_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/write_all.h"

namespace glim2 {
namespace {

// Large enough that many records cost one system call per 128 of them.
constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

SectorFile::~SectorFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SectorFile::OpenForReading(const std::string& name) {
  // One object holds one file at a time: Close must come before the next open.
  if (fd_ >= 0 || name.empty()) return false;
  int fd = OpenRegularFile(name, O_RDONLY, refusal_);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<std::int64_t>(info.st_size);
  buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  bufferStart_ = buffered_ = 0;
  readPosition_ = 0;
  writing_ = false;
  return true;
}

bool SectorFile::Create(const std::string& name, Creation creation, const OpenChecks& checks) {
  if (fd_ >= 0 || name.empty()) return false;
  fd_ = OpenRegularFile(name, O_WRONLY | O_CREAT | (creation == Creation::kNew ? O_EXCL : O_TRUNC), refusal_, checks);
  if (fd_ < 0) return false;
  buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
  buffered_ = 0;
  writing_ = true;
  writeFailed_ = false;
  endsInHole_ = false;
  return true;
}

int SectorFile::ReadRecord(std::uint8_t* record) {
  if (fd_ < 0 || writing_) return -1;
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(kSectorSize)) {
    // A record may span two reads, so a short one means the end of the file: 1000 bytes give 512,
    // then 488, then 0.
    if (bufferStart_ == buffered_) {
      ssize_t n = ::read(fd_, buffer_.get(), kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      bufferStart_ = 0;
      buffered_ = static_cast<std::size_t>(n);
    }
    std::size_t take = std::min(buffered_ - bufferStart_, kSectorSize - done);
    std::memcpy(record + done, buffer_.get() + bufferStart_, take);
    bufferStart_ += take;
    done += take;
  }
  readPosition_ += static_cast<std::int64_t>(done);
  return static_cast<int>(done);
}

bool SectorFile::WriteRecord(const std::uint8_t* record) {
  if (fd_ < 0 || !writing_ || writeFailed_) return false;
  // The buffer holds 65536 / 512 = 128 records; the 129th sends them out first.
  if (buffered_ + kSectorSize > kBufferSize && !Flush()) return false;
  std::memcpy(buffer_.get() + buffered_, record, kSectorSize);
  buffered_ += kSectorSize;
  return true;
}

bool SectorFile::WriteZeroRecords(std::int64_t count) {
  if (fd_ < 0 || !writing_ || writeFailed_) return false;
  if (count <= 0) return true;
  // lseek moves the file's own offset, so records still buffered would otherwise land after the
  // hole.
  if (!Flush()) return false;
  // The next write lands past the hole; lseek beyond the end leaves one.
  if (::lseek(fd_, static_cast<off_t>(count * kSectorSize), SEEK_CUR) < 0) writeFailed_ = true;
  endsInHole_ = true;
  return !writeFailed_;
}

bool SectorFile::Flush() {
  if (buffered_ > 0 && !WriteAll(fd_, buffer_.get(), buffered_)) writeFailed_ = true;
  // Bytes written after a hole already extend the file over it.
  if (buffered_ > 0) endsInHole_ = false;
  buffered_ = 0;
  return !writeFailed_;
}

// A file whose size was reported as 0 counts as at its end before the first read.
bool SectorFile::AtEnd() const { return readPosition_ >= size_; }

bool SectorFile::Close() {
  if (fd_ < 0) return false;
  bool written = !writing_ || Flush();
  // A hole at the end is only a size: the file ends where the next write would go.
  if (writing_ && written && endsInHole_) {
    // Two records and then three of zeros leave the offset at 2560 but the file at 1024 bytes;
    // ftruncate makes up the difference.
    off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_, end) != 0) written = false;
  }
  // The descriptor is gone after close whatever it returns; EINTR is not retried.
  bool closed = ::close(fd_) == 0;
  fd_ = -1;
  buffer_.reset();
  return written && closed;
}

}  // namespace glim2
