// Any header sector with any entry array read for it, on a drive of any
// size: the table counts no more entries than it examined nor examines more
// than the header names or the bytes hold, and every name it gives can
// neither ring nor move the cursor.
// Input: the drive's sectors (8), the header (512), then the array's bytes
// (four sectors at the most).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console_text.h"
#include "fs/gpt_table.h"

namespace {

constexpr std::size_t kHeader = 8 + 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  using fuzz::Shows;
  if (size < kHeader) return 0;
  SectorNumber totalSectors;
  std::memcpy(&totalSectors, data, sizeof totalSectors);
  const std::span<const std::uint8_t> header(data + 8, 512);
  // Four sectors of an array hold what a longer one could show, at a speed
  // that lets the fuzzer try many more of them.
  const std::span<const std::uint8_t> array(data + kHeader, std::min<std::size_t>(size - kHeader, 4 * 512));

  GptTable t = DecodeGptHeader(header);
  if (GptArraySectors(t, totalSectors) > kMaxGptArraySectors) std::abort();
  DecodeGptArray(array, totalSectors, t);
  if (t.entriesRead > t.entryCount || (t.entrySize != 0 && t.entriesRead > array.size() / t.entrySize)) std::abort();
  if (t.entries.size() > t.entriesRead) std::abort();
  std::uint64_t last = 0;
  for (const GptEntry& e : t.entries) {
    if (e.index <= last || e.index > t.entriesRead) std::abort();
    last = e.index;
    if (e.typeGuid.size() != 36 || e.name.size() > 36 || !Shows(e.name)) std::abort();
  }
  return 0;
}
