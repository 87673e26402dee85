// An NTFS file as its records make it up: the base record and the extension
// records its attribute lists name, one stream joined from the pieces those
// records hold, and the name the file goes by. Records are read through the
// reader the caller gives (the volume's $MFT), attribute lists through the
// disk services.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "disk/disk_services.h"
#include "fs/ntfs_mft.h"
#include "fs/ntfs_record.h"

namespace glim2 {

// A file record read whole, its fixups applied, and decoded.
struct NtfsRecordRead {
  std::vector<std::uint8_t> bytes;
  NtfsRecord record;
  bool fixupsMismatched = false;  // a stride's end did not hold the sequence number
};
// Record `number` of the volume; none when the volume does not place it.
using NtfsRecordReader = std::function<std::optional<NtfsRecordRead>(std::uint64_t number)>;

// The extension records the attribute lists of the base record (`bytes`,
// `record`) name, each read once, the base record never: a stream's later
// pieces, and at times its file name, stand there. A list longer than any
// volume holds, or one that cannot be read, names none.
std::vector<NtfsRecordRead> NtfsExtensionRecords(DiskServices& disk, const NtfsPlace& place,
                                                 std::span<const std::uint8_t> bytes, const NtfsRecord& record,
                                                 const NtfsRecordReader& read);

// The stream a file's save takes: the selected attribute of the base record
// when it is a $DATA, else the base record's unnamed $DATA, else the first
// extension record's; a non-resident one joined from its pieces in every
// record. `holder`: the bytes of the record that holds it (for a resident value).
struct NtfsFileStream {
  NtfsAttribute whole;
  std::span<const std::uint8_t> holder;
};
std::optional<NtfsFileStream> NtfsFileStreamOf(std::span<const std::uint8_t> bytes, const NtfsRecord& record,
                                               const std::vector<NtfsRecordRead>& extensions, int selected);

// The file's name (UTF-16): the base record's, else the first extension
// record's that has one; none when no record holds a $FILE_NAME.
std::optional<std::vector<std::uint16_t>> NtfsFileNameUnits(std::span<const std::uint8_t> bytes,
                                                            const NtfsRecord& record,
                                                            const std::vector<NtfsRecordRead>& extensions);

}  // namespace glim2
