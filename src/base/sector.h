// One sector as every layer holds it: 512 bytes, the unit of every transfer,
// of the sector screen and of the sector files and undo records.
#pragma once
#include <array>
#include <cstdint>

namespace glim2 {

constexpr int kSectorSize = 512;
using Sector = std::array<std::uint8_t, kSectorSize>;

}  // namespace glim2
