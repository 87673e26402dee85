// The NTFS decoders on any bytes, read as a file record, an index record, an
// $INDEX_ROOT value, a run list, an attribute list and a boot sector: nothing
// may crash, overflow, loop for ever or read outside the bytes given (ASan
// sees the copy's end). Input: the first byte chooses the record size (512
// times 1 to 8), the rest is the record, padded with zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fs/ntfs_index.h"
#include "fs/ntfs_record.h"
#include "fs/ntfs_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size == 0) return 0;
  std::vector<std::uint8_t> record(kNtfsFixupStride * (1 + data[0] % 8));
  std::copy(data + 1, data + std::min(size, record.size() + 1), record.begin());
  std::vector<std::uint8_t> asIndex = record;

  ApplyFixups(record);
  NtfsRecord file = DecodeNtfsRecord(record, data[0] & 0x80 ? 0 : 100000);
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
  }
  ApplyFixups(asIndex);
  NtfsIndexRecord index = DecodeIndexRecord(asIndex);
  for (const NtfsIndexEntry& e : index.node.entries)
    if (e.offset + std::uint64_t{e.length} > asIndex.size() || e.length == 0) std::abort();
  DecodeRunList(std::span(asIndex).subspan(1), 0, data[0]);
  NtfsGeometryOf(record).Usable();
  return 0;
}
