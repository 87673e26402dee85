// Any bytes as an ext extent node and as an indirect block: i_block's 60
// bytes or a whole block, its tail checked against a seed from the first
// byte. Nothing may crash or read outside the bytes; a node holds no more
// entries than it says and than fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fs/ext_extents.h"
#include "fs/ext_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::uint32_t seed = data[0] * 0x01010101u;
  const ExtExtentNode node = DecodeExtExtentNode(bytes, data[0] & 1, data[0] & 2 ? &seed : nullptr);
  if (node.items.size() > node.entries || node.items.size() * ext::kExtentEntrySize > bytes.size()) std::abort();
  if (DecodeExtIndirectBlock(bytes).size() != bytes.size() / 4) std::abort();
  return 0;
}
