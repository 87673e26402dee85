// MD5 (RFC 1321): the hash that name-based UUIDs of version 3 are made with,
// as blkid makes an HFS+ volume's UUID from its 64-bit identifier.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace glim2 {

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);

}  // namespace glim2
