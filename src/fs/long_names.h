// FAT long names: the set of entries of attribute 0Fh that stands before a
// short entry, 13 UTF-16 characters each, the last part first, every one
// carrying the checksum of the short name it belongs to. A deleted set has
// lost its order numbers to the E5h mark, and the short name its first
// character: the order is rebuilt from the entries' places and that
// character from the checksum, which must then be one a short name may hold.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace glim2 {

// The checksum a long-name entry keeps of the 11 bytes of its short name.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> shortName);

using LongName = std::vector<std::uint16_t>;
// One value for every entry of `sector` that is not a long-name entry, in
// order: the long name of the set before it, when there is a whole one whose
// checksum matches. `before` holds the directory's bytes before the sector
// (whole entries, the nearest last), where a set may begin.
std::vector<std::optional<LongName>> LongNamesOf(std::span<const std::uint8_t> before,
                                                 std::span<const std::uint8_t> sector);

}  // namespace glim2
