// The file services the sector files rely on: a file of raw 512-byte records,
// opened for reading or created, read and written a record at a time through
// a 64 KiB buffer. Names are passed as the file system spells them (UTF-8 on
// Linux) and are taken relative to the working directory; no shell sees them.
// Only an ordinary file is opened (see regular_file.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "disk/disk_services.h"
#include "disk/regular_file.h"

namespace glim2 {

class SectorFile {
 public:
  SectorFile() = default;
  // Closes a file still open; an error then goes unreported, so callers that
  // wrote call Close themselves.
  ~SectorFile();
  SectorFile(const SectorFile&) = delete;
  SectorFile& operator=(const SectorFile&) = delete;

  // An existing file (a directory is not one); false when it cannot be opened.
  bool OpenForReading(const std::string& name);
  enum class Creation {
    kNew,      // fails when the name holds anything by now
    kReplace,  // truncates an existing file
  };
  // checks: the drive's files, never written, and the new file's mode.
  bool Create(const std::string& name, Creation creation, const OpenChecks& checks = {});
  bool IsOpen() const { return fd_ >= 0; }
  // Why the last open or create failed, when the name was refused rather
  // than the system failing it (see regular_file.h).
  FileRefusal refusal() const { return refusal_; }

  // Reads the next record into record: the number of bytes read, 512 for a
  // whole record and less for the tail of the file (0 at its end), or -1 when
  // the file cannot be read.
  int ReadRecord(std::uint8_t* record);
  // Appends one record. The bytes reach the file in large writes; false once
  // any write has failed.
  bool WriteRecord(const std::uint8_t* record);
  // Appends count records of zeros as a hole: nothing is written, the file
  // only grows. False once any write has failed.
  bool WriteZeroRecords(std::int64_t count);
  // The size in bytes as the file was opened (0 for the files of /proc,
  // which tell none).
  std::int64_t Size() const { return size_; }
  // True once the reading has come to the end of the file.
  bool AtEnd() const;
  // Writes what is buffered and closes; false when a write or the close
  // failed, so the file on disk is not what was written to it.
  bool Close();

 private:
  bool Flush();

  int fd_ = -1;
  FileRefusal refusal_ = FileRefusal::kNone;
  std::int64_t size_ = 0;
  std::int64_t readPosition_ = 0;
  // Records read are taken from buffer_[bufferStart_, buffered_); records
  // written wait in buffer_[0, buffered_).
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t buffered_ = 0;
  bool writing_ = false;
  bool writeFailed_ = false;
  bool endsInHole_ = false;  // the size must be set at the close
};

}  // namespace glim2
