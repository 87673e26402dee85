// The undo file's bytes, pinned: files written by an earlier glim2 must still
// replay, so a field may move neither in place nor in byte order. The CRCs
// are zlib's, worked out apart from the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "disk/undo_format.h"

namespace glim2 {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(UndoFormat, HeaderBytesStandWhereTheFormatPutsThem) {
  const Bytes expected = {
      'G',  'L',  'I',  'M',  '2',  'U',  'N',  'D',   // magic
      0x01, 0x00, 0x00, 0x00,                          // version
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // drive sectors
      0x06, 0x00, 0x00, 0x00,                          // path length
      '/',  'd',  'e',  'v',  '/',  'x',               // path
      0x89, 0x4A, 0xE8, 0xAE,                          // CRC-32 of all before
  };
  EXPECT_EQ(EncodeUndoHeader({"/dev/x", 0x0102030405060708ull}), expected);
  UndoHeader header;
  std::size_t size = 0;
  ASSERT_EQ(DecodeUndoHeader(expected.data(), expected.size(), header, size), UndoHeaderResult::kOk);
  EXPECT_EQ(header.driveSectors, 0x0102030405060708ull);
  EXPECT_EQ(header.drivePath, "/dev/x");
  EXPECT_EQ(size, expected.size());
}

TEST(UndoFormat, RecordBytesStandWhereTheFormatPutsThem) {
  UndoRecord record;
  record.sector = 0x1122334455667788ull;
  record.flags = kUndoPreviousUnreadable;
  record.writtenCrc = 0xDEADBEEF;
  record.previous.fill(0xAB);
  Bytes expected = {
      0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  // sector
      0x01, 0x00, 0x00, 0x00,                          // flags
      0xEF, 0xBE, 0xAD, 0xDE,                          // CRC-32 of the bytes written
  };
  expected.insert(expected.end(), kSectorSize, 0xAB);           // the bytes before
  expected.insert(expected.end(), {0x29, 0x2F, 0x3E, 0x9B});  // CRC-32 of the record before
  Bytes encoded(kUndoRecordSize);
  EncodeUndoRecord(record, encoded.data());
  EXPECT_EQ(encoded, expected);
  UndoRecord read;
  ASSERT_TRUE(DecodeUndoRecord(expected.data(), read));
  EXPECT_EQ(read.sector, record.sector);
  EXPECT_EQ(read.flags, record.flags);
  EXPECT_EQ(read.writtenCrc, record.writtenCrc);
}

}  // namespace
}  // namespace glim2
