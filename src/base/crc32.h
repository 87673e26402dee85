// CRC-32 with the reflected polynomial EDB88320h, as zlib, gzip, zip and the
// GUID partition table compute it: the undo files' checksums and the GPT's;
// and CRC-32C (Castagnoli, 82F63B78h), the ext4 metadata checksums'.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace glim2 {

// Continues a CRC over more bytes: Crc32(b, Crc32(a)) is the CRC of a then b.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc = 0);
inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0) {
  return Crc32(bytes.data(), bytes.size(), previous);
}

std::uint32_t Crc32c(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc = 0);
inline std::uint32_t Crc32c(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0) {
  return Crc32c(bytes.data(), bytes.size(), previous);
}

}  // namespace glim2
