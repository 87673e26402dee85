// The CRC-32 of the GUID partition table's header and entry array (the
// reflected polynomial EDB88320h, as in zip and Ethernet).
#pragma once
#include <cstdint>
#include <span>

namespace glim2 {

// Continues a CRC over more bytes: Crc32(b, Crc32(a)) is the CRC of a then b.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

}  // namespace glim2
