// The undo file glim2 appends to. It is opened at the first record, so a run
// that writes nothing leaves nothing behind, only where undo_file_open.h
// allows it, and stays locked (flock) for the
// rest of the run: no second glim2 and no glim2-undo works on it meanwhile.
// A new file gets the header; an existing one must carry the same drive's
// header, and a record cut short at its end (the write it preceded was never
// made) is dropped before anything is appended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "disk/undo_format.h"
#include "disk/undo_place.h"

namespace glim2 {

class UndoLog {
 public:
  explicit UndoLog(UndoPlace place) : place_(std::move(place)) {}
  ~UndoLog();
  UndoLog(const UndoLog&) = delete;
  UndoLog& operator=(const UndoLog&) = delete;

  // Appends count records of kUndoRecordSize bytes; they are durable only
  // after Sync. False when they could not be appended: the file then ends
  // where it ended before.
  bool Append(const UndoHeader& header, const std::uint8_t* records, std::size_t count);
  // Makes every record appended so far durable (fdatasync).
  bool Sync();

  const std::string& file() const { return place_.file; }
  // Records appended by this run, and records the file holds now.
  std::uint64_t appended() const { return appended_; }
  std::uint64_t records() const { return (end_ - headerSize_) / kUndoRecordSize; }

  // Why the last Append or Sync failed, for the user.
  const std::string& failure() const { return failure_; }
  // The same in brief, for the prompt row, where the user can act on it: no
  // folder for the file or one that cannot be made, a place refused (see
  // undo_file_open.h), a file another program holds or of another drive;
  // empty otherwise.
  const std::string& notice() const { return notice_; }

 private:
  bool Open(const UndoHeader& header);
  bool Fail(const std::string& why, const std::string& notice = {});

  UndoPlace place_;
  int fd_ = -1;
  std::uint64_t end_ = 0;  // where the next record goes
  std::uint64_t headerSize_ = 0;
  std::uint64_t appended_ = 0;
  // A failed sync leaves unknown what reached the disk: nothing more is trusted.
  bool broken_ = false;
  std::string failure_;
  std::string notice_;
};

}  // namespace glim2
