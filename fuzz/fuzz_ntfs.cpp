// The NTFS decoders on any bytes, read as a file record, an index record, an
// $INDEX_ROOT value, a run list, an attribute list and a boot sector, and
// the extents of every stream of the record, and the file the record makes
// with its extension records: nothing may crash, overflow,
// loop for ever or read outside the bytes given (ASan sees the copy's end);
// extents never give more than the stream's size nor a sector off the
// drive. Input: the first byte chooses the record size (512 times 1 to 8),
// the rest is the record, padded with zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "disk/memory_disk.h"
#include "fs/ntfs_file.h"
#include "fs/ntfs_index.h"
#include "fs/ntfs_record.h"
#include "fs/ntfs_stream_extents.h"
#include "fs/ntfs_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size == 0) return 0;
  std::vector<std::uint8_t> record(kNtfsFixupStride * (1 + data[0] % 8));
  std::copy(data + 1, data + std::min(size, record.size() + 1), record.begin());
  std::vector<std::uint8_t> asIndex = record;

  ApplyFixups(record);
  NtfsRecord file = DecodeNtfsRecord(record, data[0] & 0x80 ? 0 : 100000);
  NtfsPlace place;
  place.bootSector = data[0];
  place.geometry.clusterBytes = 512u << (data[0] % 5);
  place.geometry.clusterCount = 100000;
  place.totalSectors = 400000;
  for (const NtfsAttribute& a : file.attributes) {
    if (a.offset + std::uint64_t{a.length} > record.size()) std::abort();
    std::span<const std::uint8_t> value = ResidentValue(record, a);
    DecodeStandardInformation(value);
    DecodeFileName(value);
    DecodeAttributeList(value);
    DecodeIndexRoot(value);
    for (const NtfsRun& run : a.runs.runs)
      if (run.length == 0 || (!run.sparse && run.lcn < 0)) std::abort();
    VolumeByteOf(a.runs.runs, 4096, std::uint64_t{data[0]} << 12);
    NtfsStreamExtents stream = NtfsStreamExtentsOf(record, a, place);
    std::uint64_t total = 0;
    for (const FileExtent& e : stream.extents) {
      total += e.bytes;
      if (e.kind == FileExtent::kSectors &&
          (e.sector < 0 || e.sector + static_cast<SectorNumber>((e.bytes + 511) / 512) > place.totalSectors))
        std::abort();
    }
    if (total > stream.size) std::abort();
    StreamToSave(file, data[0]);
  }
  NtfsRecordName(record, file);
  // The file those bytes make: every record its attribute list names reads as
  // the same bytes, and a non-resident list is read from a drive of copies of them.
  MemoryDisk disk(8);
  for (std::int64_t s = 0; s < 8; ++s)
    std::copy_n(record.begin(), std::min<std::size_t>(record.size(), kSectorSize), disk.Sector(s));
  NtfsPlace small = place;
  small.totalSectors = 8;
  const std::vector<NtfsRecordRead> extensions =
      NtfsExtensionRecords(disk, small, record, file, [&](std::uint64_t number) -> std::optional<NtfsRecordRead> {
        if (number % 3 == 0) return std::nullopt;
        return NtfsRecordRead{record, file};
      });
  if (std::optional<NtfsFileStream> stream = NtfsFileStreamOf(record, file, extensions, data[0]))
    NtfsStreamExtentsOf(stream->holder, stream->whole, small);
  NtfsFileNameUnits(record, file, extensions);
  ApplyFixups(asIndex);
  NtfsIndexRecord index = DecodeIndexRecord(asIndex);
  for (const NtfsIndexEntry& e : index.node.entries)
    if (e.offset + std::uint64_t{e.length} > asIndex.size() || e.length == 0) std::abort();
  DecodeRunList(std::span(asIndex).subspan(1), 0, data[0]);
  NtfsGeometryOf(record).Usable();
  return 0;
}
