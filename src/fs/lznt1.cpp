/*
 * Decompresses one unit chunk by chunk, each into its own window of the output, so back references
 * never reach an earlier chunk. On failure the output may already be partly written.
 */
#include "fs/lznt1.h"

#include <algorithm>

namespace glim2 {
namespace {

// One compressed chunk into `out` (at most 4096 bytes); the bytes it gave, or -1.
std::ptrdiff_t Chunk(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t at = 0, put = 0;
  while (at < in.size()) {
    const std::uint8_t flags = in[at++];
    // Flag bits are taken lowest first; the input may end in the middle of a group.
    for (int bit = 0; bit < 8 && at < in.size(); ++bit) {
      if (!(flags >> bit & 1)) {
        if (put >= out.size()) return -1;
        out[put++] = in[at++];
        continue;
      }
      // A reference needs both its bytes and some earlier output to copy from.
      if (at + 2 > in.size() || put == 0) return -1;
      const std::uint16_t token = static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
      at += 2;
      // The distance takes as many bits as the output so far needs, at least 4.
      int distanceBits = 4;
      while ((std::size_t{1} << distanceBits) < put) ++distanceBits;
      // After 17 bytes of output the distance takes 5 bits and the length 11, so token 0801h means
      // distance 2, length 4.
      const int lengthBits = 16 - distanceBits;
      const std::size_t distance = (token >> lengthBits) + 1u;
      const std::size_t length = (token & ((1u << lengthBits) - 1)) + 3u;
      if (distance > put || put + length > out.size()) return -1;
      // Byte by byte: a reference may overlap what it produces.
      for (std::size_t i = 0; i < length; ++i, ++put) out[put] = out[put - distance];
    }
  }
  return static_cast<std::ptrdiff_t>(put);
}

}  // namespace

bool Lznt1Decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::size_t at = 0, put = 0;
  while (at + 2 <= in.size()) {
    const std::uint16_t header = static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
    if (header == 0) break;
    // Counts the bytes after the header: B003h is a compressed chunk with 4 bytes of data.
    const std::size_t stored = (header & 0x0FFFu) + 1;
    at += 2;
    // A further chunk once the output is full is an error, while a zero header there ends the unit
    // normally.
    if (at + stored > in.size() || put >= out.size()) return false;
    const std::span<const std::uint8_t> data = in.subspan(at, stored);
    const std::span<std::uint8_t> room = out.subspan(put, std::min(kLznt1ChunkBytes, out.size() - put));
    std::size_t gave = 0;
    if (header & 0x8000) {
      const std::ptrdiff_t n = Chunk(data, room);
      if (n < 0) return false;
      gave = static_cast<std::size_t>(n);
    } else {
      if (stored > room.size()) return false;
      std::copy(data.begin(), data.end(), room.begin());
      gave = stored;
    }
    std::fill(room.begin() + static_cast<std::ptrdiff_t>(gave), room.end(), std::uint8_t{0});
    // Advances by the whole window, not by what the chunk gave, so the next chunk starts on its
    // 4096-byte boundary.
    put += room.size();
    at += stored;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(std::min(put, out.size())), out.end(), std::uint8_t{0});
  return true;
}

}  // namespace glim2
