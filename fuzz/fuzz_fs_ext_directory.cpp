// Any bytes as one ext directory block: the first 16 tell the volume
// (fuzz/ext_fuzz_volume.h) and whether the block's tail is checked, the rest
// is the block. Nothing may crash or read outside the bytes; every entry
// lies inside the block (fuzz/ext_fuzz_volume.h's checks).
#include <cstddef>
#include <cstdint>
#include <span>

#include "ext_fuzz_volume.h"
#include "fs/ext_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < fuzz::kExtVolumeHeader) return 0;
  const ExtVolume v = fuzz::ExtVolumeOfHeader({data, fuzz::kExtVolumeHeader});
  const std::span<const std::uint8_t> block(data + fuzz::kExtVolumeHeader, size - fuzz::kExtVolumeHeader);
  const std::uint32_t seed = v.checksumSeed;
  fuzz::CheckDirectory(block, DecodeExtDirectoryBlock(block, v, data[0] & 0x80 ? &seed : nullptr));
  return 0;
}
