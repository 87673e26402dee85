// Any bytes as what a partition holds: once as the whole volume, and once
// repeated over a volume of 64 MiB and more (its size from the input's first
// bytes), so that a signature the input holds stands at every offset the
// formats name, the end of the volume among them. Nothing may crash, hang or
// read outside the volume; a kind that is not known says nothing else.
// Input: the volume's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fs/volume_signatures.h"

namespace {

using namespace glim2;

void Check(const VolumeSignature& s) {
  if (s.type.empty() && !(s.version.empty() && s.label.empty() && s.uuid.empty())) std::abort();
  // The longest a format keeps: F2FS's label of 512 UTF-16 units, in UTF-8.
  if (s.label.size() > 3 * 512 || s.uuid.size() > 40 || s.version.size() > 24) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  Check(RecogniseVolumeBytes(bytes));
  if (size == 0) return 0;

  const std::uint64_t extra = size >= 2 ? (data[0] | std::uint64_t{data[1]} << 8) * 4093 : 0;
  const std::uint64_t total = (std::uint64_t{64} << 20) + extra;
  const VolumeReader tiled{total, [&](std::uint64_t offset, std::span<std::uint8_t> into) {
                             if (offset > total || into.size() > total - offset) std::abort();
                             for (std::size_t done = 0; done < into.size();) {
                               std::size_t at = (offset + done) % size, piece = std::min(size - at, into.size() - done);
                               std::memcpy(into.data() + done, data + at, piece);
                               done += piece;
                             }
                             return true;
                           }};
  Check(RecogniseVolume(tiled));
  return 0;
}
