// Any bytes as a block of ext group descriptors: the first 16 tell the volume
// (fuzz/ext_fuzz_volume.h), the rest are the descriptors, each of the
// volume's descriptor size. Nothing may crash or read outside the bytes, and
// the flag texts show as they are.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console_text.h"
#include "ext_fuzz_volume.h"
#include "fs/ext_group_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < fuzz::kExtVolumeHeader) return 0;
  const ExtVolume v = fuzz::ExtVolumeOfHeader({data, fuzz::kExtVolumeHeader});
  const std::span<const std::uint8_t> bytes(data + fuzz::kExtVolumeHeader, size - fuzz::kExtVolumeHeader);
  for (std::size_t at = 0, group = 0; at < bytes.size(); at += v.descSize, ++group) {
    const ExtGroupDescriptor d = DecodeExtGroupDescriptor(
        bytes.subspan(at, std::min<std::size_t>(v.descSize, bytes.size() - at)), v, static_cast<std::uint32_t>(group));
    if (!fuzz::Shows(ExtGroupFlagsText(d.flags))) std::abort();
  }
  return 0;
}
