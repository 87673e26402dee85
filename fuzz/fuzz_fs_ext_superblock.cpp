// Any bytes as an ext superblock (1024 of them at most, as the view reads
// it): the test the analyse step applies, the decoder and the volume it
// makes. Nothing may crash or read outside the bytes; the texts for the
// screen show as they are, and a volume it calls sound has a block size and
// an extent that fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console_text.h"
#include "fs/ext_fields.h"
#include "fs/ext_superblock.h"
#include "fs/ext_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  const std::span<const std::uint8_t> bytes(data, std::min<std::size_t>(size, ext::kSuperblockSize));
  LooksLikeExtSuperblock(bytes);
  const ExtSuperblock s = DecodeExtSuperblock(bytes);
  if (!fuzz::Shows(s.volumeName) || !fuzz::Shows(s.lastMounted) || s.uuid.size() != 36) std::abort();
  if (s.blockSize != 0 && (s.blockSize < 1024 || s.blockSize > 65536)) std::abort();
  for (int word = 0; word < 3; ++word)
    for (const std::string& name : ExtFeatureNames(word, word == 0   ? s.featureCompat
                                                         : word == 1 ? s.featureIncompat
                                                                     : s.featureRoCompat))
      if (!fuzz::Shows(name)) std::abort();
  const ExtVolume v = ExtVolumeOf(s, 2);
  if (v.Valid() && (v.blockSize % kSectorSize != 0 || v.lastSector < v.firstSector)) std::abort();
  return 0;
}
