// LZNT1, the compression of NTFS streams: a compression unit's bytes are
// chunks of up to 4096 bytes each, every one behind a two-byte header (its
// stored length less 3 in bits 0-11, bit 15 set when it is compressed). A
// compressed chunk is groups of a flag byte and eight tokens: a literal byte
// for a clear bit, for a set one a 16-bit back reference whose split between
// distance and length widens as the chunk's output grows.
#pragma once
#include <cstdint>
#include <span>

namespace glim2 {

constexpr std::size_t kLznt1ChunkBytes = 4096;

// Decompresses one unit from `in` into `out` (the unit's size): a chunk that
// gives less than 4096 bytes is followed by zeros up to that, as is the last
// chunk (a zero header, or the end of `in`) up to the end of `out`. False
// for data that breaks the format: a chunk past `in`, a reference before the
// chunk's start, output past `out`.
bool Lznt1Decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace glim2
