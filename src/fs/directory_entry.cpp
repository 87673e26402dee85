/*
 * Decodes all sixteen slots of a directory sector into values, going on past an end mark, so
 * unused slots come out too.
 */
#include "fs/directory_entry.h"

namespace glim2 {

std::vector<FatDirectoryEntry> FatDirectoryEntries(std::span<const std::uint8_t> sector) {
  std::vector<FatDirectoryEntry> entries;
  for (int entry = 0; entry < dirent::kEntriesPerSector; ++entry) {
    auto field = [&](Field f) { return dirent::InEntry(entry, f); };
    auto attributes = static_cast<std::uint8_t>(ReadLe(sector, field(dirent::kAttributes)));
    // A skipped slot leaves no gap, so later results have an index below their slot number.
    if (attributes == dirent::kLongNameAttributes) continue;
    // High word 1 and low word 2 give cluster 10002h.
    entries.push_back(
        {GlyphText(sector, field(dirent::kName)), GlyphText(sector, field(dirent::kExtension)), attributes,
         ReadLe(sector, field(dirent::kClusterHigh)) << 16 | ReadLe(sector, field(dirent::kClusterLow)),
         ReadLe(sector, field(dirent::kSize)), static_cast<std::uint8_t>(ReadLe(sector, field(dirent::kCaseFlags)))});
  }
  return entries;
}

}  // namespace glim2
