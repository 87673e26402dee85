/*
 * Turns undo headers and records into bytes and back. The encoders lay the fields out at fixed
 * offsets and seal them with a CRC-32 in the last four bytes; the decoders check that CRC before
 * they fill the caller's struct, so a failed decode leaves it as it was. Nothing is kept between
 * calls.
 */
#include "disk/undo_format.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/le_fields.h"

namespace glim2 {
namespace {

constexpr char kMagic[8] = {'G', 'L', 'I', 'M', '2', 'U', 'N', 'D'};
constexpr std::size_t kFixedHeader = 8 + 4 + 8 + 4;
// A longer path is no path a drive was opened by: the header is damaged.
constexpr std::uint32_t kLongestPath = 4096;

}  // namespace

std::vector<std::uint8_t> EncodeUndoHeader(const UndoHeader& header) {
  // Room for the path and the closing CRC: an 8-byte path gives 24 + 8 + 4 = 36 bytes, of which
  // the CRC covers the first 32.
  std::vector<std::uint8_t> out(kFixedHeader + header.drivePath.size() + 4);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  WriteLe(out, 8, 4, kUndoVersion);
  WriteLe(out, 12, 8, header.driveSectors);
  WriteLe(out, 20, 4, header.drivePath.size());
  std::memcpy(&out[kFixedHeader], header.drivePath.data(), header.drivePath.size());
  std::size_t body = out.size() - 4;
  WriteLe(out, body, 4, Crc32(out.data(), body));
  return out;
}

void EncodeUndoRecord(const UndoRecord& record, std::uint8_t* out) {
  const std::span<std::uint8_t> bytes(out, kUndoRecordSize);
  WriteLe(bytes, 0, 8, record.sector);
  WriteLe(bytes, 8, 4, record.flags);
  WriteLe(bytes, 12, 4, record.writtenCrc);
  std::memcpy(out + 16, record.previous.data(), kSectorSize);
  // The CRC covers 528 of the 532 bytes.
  constexpr std::size_t kBody = kUndoRecordSize - 4;
  WriteLe(bytes, kBody, 4, Crc32(out, kBody));
}

UndoHeaderResult DecodeUndoHeader(const std::uint8_t* bytes, std::size_t length, UndoHeader& header,
                                  std::size_t& headerSize) {
  // Only the bytes at hand are compared, so a file cut to "GLI" passes on to kIncomplete while
  // "GLX" is kNotAnUndoFile.
  std::size_t known = std::min(length, sizeof kMagic);
  if (std::memcmp(bytes, kMagic, known) != 0) return UndoHeaderResult::kNotAnUndoFile;
  if (length < kFixedHeader) return UndoHeaderResult::kIncomplete;
  const std::span<const std::uint8_t> fields(bytes, length);
  if (ReadLe(fields, 8, 4) != kUndoVersion) return UndoHeaderResult::kUnknownVersion;
  std::uint32_t pathLength = ReadLe(fields, 20, 4);
  // Checked before the size is worked out, or a damaged length would read as kIncomplete, as if
  // more bytes could complete the header.
  if (pathLength > kLongestPath) return UndoHeaderResult::kDamaged;
  std::size_t size = kFixedHeader + pathLength + 4;
  if (length < size) return UndoHeaderResult::kIncomplete;
  if (ReadLe(fields, size - 4, 4) != Crc32(bytes, size - 4)) return UndoHeaderResult::kDamaged;
  header.driveSectors = ReadLe64(fields, {12, 8});
  header.drivePath.assign(reinterpret_cast<const char*>(bytes + kFixedHeader), pathLength);
  headerSize = size;
  return UndoHeaderResult::kOk;
}

bool DecodeUndoRecord(const std::uint8_t* bytes, UndoRecord& record) {
  constexpr std::size_t kBody = kUndoRecordSize - 4;
  const std::span<const std::uint8_t> fields(bytes, kUndoRecordSize);
  if (ReadLe(fields, kBody, 4) != Crc32(bytes, kBody)) return false;
  record.sector = ReadLe64(fields, {0, 8});
  record.flags = ReadLe(fields, 8, 4);
  record.writtenCrc = ReadLe(fields, 12, 4);
  std::memcpy(record.previous.data(), bytes + 16, kSectorSize);
  return true;
}

}  // namespace glim2
