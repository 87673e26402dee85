
/*
 * Computes both checksums with one routine, SlicedCrc, which differs between them only in the
 * tables it is given. The tables are built at compile time from the polynomial, so a call does
 * nothing but look up and XOR.
 */
#include "base/crc32.h"

#include <array>

namespace glim2 {
namespace {

// Eight tables, so that the checksum takes eight bytes a step (slicing by 8):
// every undo record sums its sector, and a load sums each sector three times.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
// tables[0][n] is byte n taken through eight single-bit steps; tables[t][n] is the same byte
// followed by t zero bytes.
constexpr CrcTables MakeCrcTables(std::uint32_t polynomial) {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t t = 1; t < 8; ++t)
    for (std::uint32_t n = 0; n < 256; ++n)
      tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
  return tables;
}
constexpr CrcTables kCrc32Tables = MakeCrcTables(0xEDB88320u);
constexpr CrcTables kCrc32cTables = MakeCrcTables(0x82F63B78u);

// Built by shifts, so the result depends neither on the machine's byte order nor on alignment.
std::uint32_t Word(const std::uint8_t* in) {
  return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 | std::uint32_t{in[3]} << 24;
}

// The inversions at entry and exit cancel between chained calls, and no bytes give crc back
// unchanged. 13 bytes take one step of eight, then five single ones.
std::uint32_t SlicedCrc(const CrcTables& t, const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
  crc = ~crc;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint32_t low = crc ^ Word(bytes + i);
    std::uint32_t high = Word(bytes + i + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; i < length; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
  return SlicedCrc(kCrc32Tables, bytes, length, crc);
}

std::uint32_t Crc32c(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
  return SlicedCrc(kCrc32cTables, bytes, length, crc);
}

}  // namespace glim2
