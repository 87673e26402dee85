// Any sector as FAT directory entries and as exFAT entry sets: no more rows
// than entries, names of their fixed widths (FAT) or of what the name entries
// hold (exFAT), none with a code the console would obey, and timestamps
// within their fields.
// Input: the sector (bytes past the input read as 00h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "console_text.h"
#include "fs/directory_entry.h"
#include "fs/exfat_entry_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  using fuzz::Shows;
  const std::span<const std::uint8_t> sector(data, size);

  const std::vector<FatDirectoryEntry> entries = FatDirectoryEntries(sector);
  if (entries.size() > dirent::kEntriesPerSector) std::abort();
  for (const FatDirectoryEntry& e : entries) {
    if (e.name.size() != 8 || e.extension.size() != 3 || !Shows(e.name) || !Shows(e.extension)) std::abort();
    if (e.attributes == dirent::kLongNameAttributes) std::abort();
  }

  const std::vector<ExFatEntrySet> sets = ExFatEntrySets(sector);
  if (sets.size() > 16) std::abort();
  for (const ExFatEntrySet& set : sets) {
    // At most 16 name entries of 15 characters fit in a sector.
    if (set.name.size() > 16 * 15 || !Shows(set.name)) std::abort();
    if (set.modified && (set.modified->day > 31 || set.modified->month > 15 || set.modified->hour > 31 ||
                         set.modified->minute > 63 || set.modified->second > 64 || set.modified->year > 2107))
      std::abort();
  }
  return 0;
}
