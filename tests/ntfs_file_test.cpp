// The NTFS file a base record makes with the extension records its attribute
// list names: each of those read once (never the base record, none the
// volume does not place), the stream found in the base record before the
// extensions, and the file's name taken from the first record that has one.
#include "fs/ntfs_file.h"

#include <gtest/gtest.h>

#include <map>

#include "disk/memory_disk.h"
#include "support/ntfs_records.h"

namespace glim2::test {
namespace {

// An $ATTRIBUTE_LIST value naming these records, one 32-byte entry each.
Bytes AttributeList(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& entries) {
  Bytes list;
  for (auto [type, record] : entries) {
    Bytes e(32, 0);
    PutLe(e, 0x00, 4, type);
    PutLe(e, 0x04, 2, 32);
    PutLe(e, 0x07, 1, 0x1A);
    PutLe(e, 0x10, 8, record | std::uint64_t{1} << 48);
    list.insert(list.end(), e.begin(), e.end());
  }
  return list;
}

NtfsRecordRead Decoded(Bytes bytes) {
  ApplyFixups(bytes);
  NtfsRecord record = DecodeNtfsRecord(bytes);
  return {std::move(bytes), std::move(record)};
}

TEST(NtfsFile, ExtensionRecordsStreamAndName) {
  const Bytes data = Utf16(u"contents");
  const NtfsRecordRead base = Decoded(
      FileRecord(1024,
                 {ResidentAttribute(ntfs_type::kAttributeList, AttributeList({{ntfs_type::kStandardInformation, 40},
                                                                              {ntfs_type::kFileName, 41},
                                                                              {ntfs_type::kData, 42},
                                                                              {ntfs_type::kData, 41},
                                                                              {ntfs_type::kData, 99}}))},
                 1, 40));
  std::map<std::uint64_t, NtfsRecordRead> volume = {
      {41, Decoded(FileRecord(1024, {ResidentAttribute(ntfs_type::kFileName, FileNameValue(5, 5, 16, u"отчёт.txt"))}, 1,
                              41))},
      {42, Decoded(FileRecord(1024, {ResidentAttribute(ntfs_type::kData, data)}, 1, 42))}};
  std::map<std::uint64_t, int> reads;
  MemoryDisk disk(8);
  const std::vector<NtfsRecordRead> extensions =
      NtfsExtensionRecords(disk, NtfsPlace{}, base.bytes, base.record, [&](std::uint64_t number) {
        ++reads[number];
        auto found = volume.find(number);
        return found == volume.end() ? std::nullopt : std::optional<NtfsRecordRead>(found->second);
      });
  EXPECT_EQ(reads, (std::map<std::uint64_t, int>{{41, 1}, {42, 1}, {99, 1}})) << "each once, never the base";
  ASSERT_EQ(extensions.size(), 2u) << "record 99 is not on the volume";
  EXPECT_EQ(extensions[0].record.recordNumber, 41u);

  // The base record holds no $DATA: the first extension that does gives it, its bytes the holder.
  const std::optional<NtfsFileStream> stream = NtfsFileStreamOf(base.bytes, base.record, extensions, 0);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->whole.type, ntfs_type::kData);
  EXPECT_EQ(stream->holder.data(), extensions[1].bytes.data());
  EXPECT_FALSE(NtfsFileStreamOf(base.bytes, base.record, {}, 0)) << "no $DATA anywhere";

  const std::optional<std::vector<std::uint16_t>> name = NtfsFileNameUnits(base.bytes, base.record, extensions);
  const Bytes expected = Utf16(u"отчёт.txt");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->size() * 2, expected.size());
  EXPECT_FALSE(NtfsFileNameUnits(base.bytes, base.record, {})) << "the base record has no name of its own";
}

}  // namespace
}  // namespace glim2::test
