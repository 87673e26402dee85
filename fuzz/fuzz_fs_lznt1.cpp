// Any bytes as a compression unit of an NTFS stream: the decompressor never
// reads past what it was given nor writes past the unit, every byte of the
// unit is set (what the chunks do not give is zeros), and a unit that gives
// no chunk at all is zeros only.
// Input: the unit's size in 4 KiB chunks less one (1, 1 to 16 of them), then
// the stored bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fs/lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < 1) return 0;
  const std::size_t chunks = (data[0] & 0x0F) + 1u;
  // Exactly the bytes given, on the heap, so a read past them is caught.
  const std::vector<std::uint8_t> in(data + 1, data + size);
  std::vector<std::uint8_t> out(chunks * kLznt1ChunkBytes, 0xA5);
  const bool whole = Lznt1Decompress(in, out);
  const bool noChunk = in.size() < 2 || (in[0] == 0 && in[1] == 0);
  if (noChunk && (!whole || std::any_of(out.begin(), out.end(), [](std::uint8_t b) { return b != 0; }))) std::abort();
  if (whole && std::find(out.begin(), out.end(), 0xA5) != out.end()) {
    // A byte left as it was would be the earlier unit's in a save: only a
    // chunk that gave A5h itself may leave one.
    std::vector<std::uint8_t> again(out.size(), 0x5A);
    Lznt1Decompress(in, again);
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] == 0xA5 && again[i] == 0x5A) std::abort();
  }
  return 0;
}
