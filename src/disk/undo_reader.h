// Reading an undo file for glim2-undo: the header, then its records by index
// (the newest last). Opening takes the file's lock, so no glim2 appends to it
// meanwhile, and checks every record, so a damaged file is refused before
// anything is written.
#pragma once
#include <cstdint>
#include <string>

#include "disk/undo_format.h"

namespace glim2 {

class UndoReader {
 public:
  UndoReader() = default;
  ~UndoReader();
  UndoReader(const UndoReader&) = delete;
  UndoReader& operator=(const UndoReader&) = delete;

  // False, with failure() saying why, when the file cannot be opened, is in
  // use, is no undo file, or holds a damaged record. A record cut short at
  // the end is no damage: it is left out and tornBytes() tells its length.
  bool Open(const std::string& path);

  const UndoHeader& header() const { return header_; }
  std::uint64_t records() const { return records_; }
  std::uint64_t tornBytes() const { return torn_; }
  const std::string& failure() const { return failure_; }
  // What lets another user write the file (so choose the drive and the bytes
  // written to it), as ForeignAccess says it; "" when nothing does.
  const std::string& foreignAccess() const { return foreignAccess_; }

  // Record `index`, 0 the oldest; false when it cannot be read again.
  bool Read(std::uint64_t index, UndoRecord& record);
  // Drops every record, durably, once all are restored: a later replay must
  // not take them for sectors changed since.
  bool Clear();

 private:
  bool Fail(const std::string& why);

  int fd_ = -1;
  UndoHeader header_;
  std::uint64_t headerSize_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t torn_ = 0;
  std::string failure_;
  std::string foreignAccess_;
};

}  // namespace glim2
