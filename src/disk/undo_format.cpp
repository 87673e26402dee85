#include "disk/undo_format.h"

#include <algorithm>
#include <cstring>

namespace glim2 {
namespace {

constexpr char kMagic[8] = {'G', 'L', 'I', 'M', '2', 'U', 'N', 'D'};
constexpr std::size_t kFixedHeader = 8 + 4 + 8 + 4;
// A longer path is no path a drive was opened by: the header is damaged.
constexpr std::uint32_t kLongestPath = 4096;

// Eight tables, so that the checksum takes eight bytes a step (slicing by 8):
// every write sums its sector, and a load sums each sector three times.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < 8; ++t)
    for (std::uint32_t n = 0; n < 256; ++n)
      tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
  return tables;
}
constexpr CrcTables kCrc = MakeCrcTables();

template <typename T>
void Put(std::uint8_t* out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename T>
T Get(const std::uint8_t* in) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | static_cast<T>(in[i]) << (8 * i));
  return value;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
  crc = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint32_t low = crc ^ Get<std::uint32_t>(bytes + i);
    std::uint32_t high = Get<std::uint32_t>(bytes + i + 4);
    crc = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^ kCrc[4][low >> 24] ^
          kCrc[3][high & 0xFF] ^ kCrc[2][(high >> 8) & 0xFF] ^ kCrc[1][(high >> 16) & 0xFF] ^ kCrc[0][high >> 24];
  }
  for (; i < length; ++i) crc = kCrc[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<std::uint8_t> EncodeUndoHeader(const UndoHeader& header) {
  std::vector<std::uint8_t> out(kFixedHeader + header.drivePath.size() + 4);
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put<std::uint32_t>(&out[8], kUndoVersion);
  Put<std::uint64_t>(&out[12], header.driveSectors);
  Put<std::uint32_t>(&out[20], static_cast<std::uint32_t>(header.drivePath.size()));
  std::memcpy(&out[kFixedHeader], header.drivePath.data(), header.drivePath.size());
  std::size_t body = out.size() - 4;
  Put<std::uint32_t>(&out[body], Crc32(out.data(), body));
  return out;
}

void EncodeUndoRecord(const UndoRecord& record, std::uint8_t* out) {
  Put<std::uint64_t>(out, record.sector);
  Put<std::uint32_t>(out + 8, record.flags);
  Put<std::uint32_t>(out + 12, record.writtenCrc);
  std::memcpy(out + 16, record.previous.data(), kSectorSize);
  constexpr std::size_t kBody = kUndoRecordSize - 4;
  Put<std::uint32_t>(out + kBody, Crc32(out, kBody));
}

UndoHeaderResult DecodeUndoHeader(const std::uint8_t* bytes, std::size_t length, UndoHeader& header,
                                  std::size_t& headerSize) {
  std::size_t known = std::min(length, sizeof kMagic);
  if (std::memcmp(bytes, kMagic, known) != 0) return UndoHeaderResult::kNotAnUndoFile;
  if (length < kFixedHeader) return UndoHeaderResult::kIncomplete;
  if (Get<std::uint32_t>(bytes + 8) != kUndoVersion) return UndoHeaderResult::kUnknownVersion;
  std::uint32_t pathLength = Get<std::uint32_t>(bytes + 20);
  if (pathLength > kLongestPath) return UndoHeaderResult::kDamaged;
  std::size_t size = kFixedHeader + pathLength + 4;
  if (length < size) return UndoHeaderResult::kIncomplete;
  if (Get<std::uint32_t>(bytes + size - 4) != Crc32(bytes, size - 4)) return UndoHeaderResult::kDamaged;
  header.driveSectors = Get<std::uint64_t>(bytes + 12);
  header.drivePath.assign(reinterpret_cast<const char*>(bytes + kFixedHeader), pathLength);
  headerSize = size;
  return UndoHeaderResult::kOk;
}

bool DecodeUndoRecord(const std::uint8_t* bytes, UndoRecord& record) {
  constexpr std::size_t kBody = kUndoRecordSize - 4;
  if (Get<std::uint32_t>(bytes + kBody) != Crc32(bytes, kBody)) return false;
  record.sector = Get<std::uint64_t>(bytes);
  record.flags = Get<std::uint32_t>(bytes + 8);
  record.writtenCrc = Get<std::uint32_t>(bytes + 12);
  std::memcpy(record.previous.data(), bytes + 16, kSectorSize);
  return true;
}

}  // namespace glim2
