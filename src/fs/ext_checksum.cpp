/*
 * Computes checksums from raw bytes and leaves the comparison with stored values to the caller.
 * The CRC-32C sums chain: each result is a plain register that seeds the next, so seed, number,
 * generation and contents go in one after another. Where a structure's own checksum field lies
 * inside the summed bytes, a copy is made and the field cleared there.
 */
#include "fs/ext_checksum.h"

#include <algorithm>
#include <vector>

#include "base/crc32.h"
#include "base/le_fields.h"
#include "fs/ext_fields.h"

namespace glim2 {

std::uint32_t ExtChecksum(std::uint32_t seed, std::span<const std::uint8_t> bytes) {
  // Crc32c inverts before and after; ext4 keeps the register as it stands.
  return ~Crc32c(bytes, ~seed);
}

std::uint32_t ExtChecksumOfNumber(std::uint32_t seed, std::uint32_t number) {
  std::uint8_t bytes[4];
  WriteLe(bytes, 0, 4, number);
  return ExtChecksum(seed, bytes);
}

std::uint16_t ExtCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    crc ^= b;
    // Lowest bit first: one step turns 0001h into A001h, and 0002h into 0001h.
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

std::uint32_t ExtVolumeChecksumSeed(std::span<const std::uint8_t> b, bool seedField) {
  if (seedField) return ReadLe(b, ext::kChecksumSeed);
  return b.size() >= ext::kUuid.offset + 16u ? ExtChecksum(~0u, b.subspan(ext::kUuid.offset, 16)) : 0;
}

std::uint32_t ExtSuperblockChecksum(std::span<const std::uint8_t> b) {
  // Starts from all ones, not from the volume's seed; `b` must reach at least to the checksum
  // field.
  return ExtChecksum(~0u, b.first(ext::kChecksum.offset));
}

std::uint16_t ExtGroupDescriptorChecksum(std::span<const std::uint8_t> d, const ExtVolume& v, std::uint32_t group) {
  std::vector<std::uint8_t> copy(d.begin(), d.end());
  // The descriptor must hold the whole field, as its size is not checked here.
  std::fill_n(copy.begin() + ext::kGroupChecksum.offset, ext::kGroupChecksum.width, 0);
  if (v.MetadataCsum())
    return static_cast<std::uint16_t>(ExtChecksum(ExtChecksumOfNumber(v.checksumSeed, group), copy));
  std::uint8_t number[4];
  WriteLe(number, 0, 4, group);
  std::uint16_t crc = ExtCrc16(0xFFFF, v.uuid);
  crc = ExtCrc16(crc, number);
  // The older checksum leaves out the field and whatever follows it in 32-byte descriptors.
  crc = ExtCrc16(crc, std::span(copy).first(ext::kGroupChecksum.offset));
  std::size_t after = ext::kGroupChecksum.offset + 2u;
  if (copy.size() > after) crc = ExtCrc16(crc, std::span(copy).subspan(after));
  return crc;
}

std::uint32_t ExtInodeChecksumSeed(const ExtVolume& v, std::uint32_t number, std::uint32_t generation) {
  // Equals one run over eight bytes, the number and then the generation, both little-endian.
  return ExtChecksumOfNumber(ExtChecksumOfNumber(v.checksumSeed, number), generation);
}

std::uint32_t ExtInodeChecksum(std::span<const std::uint8_t> b, std::uint32_t seed, bool high) {
  std::vector<std::uint8_t> copy(b.begin(), b.end());
  std::fill_n(copy.begin() + ext::kChecksumLo.offset, ext::kChecksumLo.width, 0);
  // A 128-byte inode ends before the upper half, so that field is cleared only when `high` says it
  // is there.
  if (high) std::fill_n(copy.begin() + ext::kChecksumHi.offset, ext::kChecksumHi.width, 0);
  const std::uint32_t crc = ExtChecksum(seed, copy);
  return high ? crc : crc & 0xFFFF;
}

}  // namespace glim2
