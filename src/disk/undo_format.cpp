#include "disk/undo_format.h"

#include <algorithm>
#include <cstring>

namespace glim2 {
namespace {

constexpr char kMagic[8] = {'G', 'L', 'I', 'M', '2', 'U', 'N', 'D'};
constexpr std::size_t kFixedHeader = 8 + 4 + 8 + 4;
// A longer path is no path a drive was opened by: the header is damaged.
constexpr std::uint32_t kLongestPath = 4096;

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
