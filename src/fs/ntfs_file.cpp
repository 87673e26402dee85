#include "fs/ntfs_file.h"

#include <algorithm>
#include <set>

#include "fs/ntfs_stream_extents.h"

namespace glim2 {
namespace {

// Beyond any attribute list a volume holds: a size past it is not read.
constexpr std::uint64_t kMaxAttributeListBytes = 1 << 20;

// The value of `a`, resident or read through its runs; empty when a piece
// cannot be found or read.
std::vector<std::uint8_t> ValueOf(DiskServices& disk, const NtfsPlace& place, std::span<const std::uint8_t> bytes,
                                  const NtfsAttribute& a) {
  if (!a.nonResident) {
    std::span<const std::uint8_t> value = ResidentValue(bytes, a);
    return {value.begin(), value.end()};
  }
  if (a.dataSize > kMaxAttributeListBytes) return {};
  std::vector<SectorNumber> sectors = StreamSectors(place, a.runs.runs, 0, a.dataSize);
  std::vector<std::uint8_t> value(sectors.size() * kSectorSize);
  if (!ReadDriveSectors(disk, sectors, value)) return {};
  value.resize(std::min<std::uint64_t>(value.size(), a.dataSize));
  return value;
}

}  // namespace

std::vector<NtfsRecordRead> NtfsExtensionRecords(DiskServices& disk, const NtfsPlace& place,
                                                 std::span<const std::uint8_t> bytes, const NtfsRecord& record,
                                                 const NtfsRecordReader& read) {
  std::vector<NtfsRecordRead> found;
  std::set<std::uint64_t> seen = {record.recordNumber};
  for (const NtfsAttribute& a : record.attributes) {
    if (a.type != ntfs_type::kAttributeList) continue;
    for (const NtfsAttributeListEntry& e : DecodeAttributeList(ValueOf(disk, place, bytes, a)).entries) {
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
    stream = StreamToSave(extensions[i].record, -1);
    holder = extensions[i].bytes;
  }
  if (!stream) return std::nullopt;
  if (!stream->nonResident || extensions.empty()) return NtfsFileStream{*stream, holder};
  std::vector<NtfsAttribute> pieces;
  auto collect = [&](const NtfsRecord& r) {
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
