/*
 * Gathers what one file spreads over several records. NtfsExtensionRecords comes first, following
 * the base record's attribute lists, and its result feeds the other two functions, which try the
 * base record before the extensions. The stream returned holds a view, not a copy, of a record's
 * bytes, so `bytes` and `extensions` must outlive it.
 */
#include "fs/ntfs_file.h"

#include <algorithm>
#include <set>

#include "fs/ntfs_stream_extents.h"

namespace glim2 {

std::vector<NtfsRecordRead> NtfsExtensionRecords(DiskServices& disk, const NtfsPlace& place,
                                                 std::span<const std::uint8_t> bytes, const NtfsRecord& record,
                                                 const NtfsRecordReader& read) {
  std::vector<NtfsRecordRead> found;
  std::set<std::uint64_t> seen = {record.recordNumber};
  for (const NtfsAttribute& a : record.attributes) {
    if (a.type != ntfs_type::kAttributeList) continue;
    std::optional<std::vector<std::uint8_t>> value = ReadAttributeValue(disk, place, bytes, a, kMaxAttributeListBytes);
    if (!value) continue;
    for (const NtfsAttributeListEntry& e : DecodeAttributeList(*value).entries) {
      // A list has an entry for each attribute, so it may name one record many times. The number
      // is marked before the read, so a failed read is not tried again.
      if (!seen.insert(e.record.record).second) continue;
      if (std::optional<NtfsRecordRead> extension = read(e.record.record)) found.push_back(std::move(*extension));
    }
  }
  return found;
}

std::optional<NtfsFileStream> NtfsFileStreamOf(std::span<const std::uint8_t> bytes, const NtfsRecord& record,
                                               const std::vector<NtfsRecordRead>& extensions, int selected) {
  const NtfsAttribute* stream = StreamToSave(record, selected);
  std::span<const std::uint8_t> holder = bytes;
  for (std::size_t i = 0; !stream && i < extensions.size(); ++i) {
    // `selected` refers to the base record's attributes and means nothing in an extension record,
    // hence -1.
    stream = StreamToSave(extensions[i].record, -1);
    holder = extensions[i].bytes;
  }
  if (!stream) return std::nullopt;
  if (!stream->nonResident || extensions.empty()) return NtfsFileStream{*stream, holder};
  std::vector<NtfsAttribute> pieces;
  auto collect = [&](const NtfsRecord& r) {
    // Only pieces of the same name are joined; otherwise the clusters of a named stream would end
    // up in the unnamed one.
    for (const NtfsAttribute& a : r.attributes)
      if (a.type == ntfs_type::kData && a.nonResident && a.nameUnits == stream->nameUnits) pieces.push_back(a);
  };
  collect(record);
  for (const NtfsRecordRead& e : extensions) collect(e.record);
  return NtfsFileStream{JoinedStream(std::move(pieces)), holder};
}

std::optional<std::vector<std::uint16_t>> NtfsFileNameUnits(std::span<const std::uint8_t> bytes,
                                                            const NtfsRecord& record,
                                                            const std::vector<NtfsRecordRead>& extensions) {
  std::optional<std::vector<std::uint16_t>> units = NtfsRecordName(bytes, record);
  for (std::size_t i = 0; !units && i < extensions.size(); ++i)
    units = NtfsRecordName(extensions[i].bytes, extensions[i].record);
  return units;
}

}  // namespace glim2
