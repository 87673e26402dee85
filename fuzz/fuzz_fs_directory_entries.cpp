// Any sector as FAT directory entries and as exFAT entry sets: no more rows
// than entries, names of their fixed widths (FAT) or of what the name entries
// hold (exFAT), none with a code the console would obey, and timestamps
// within their fields. The long names of the FAT rows, with the input's
// bytes past the sector as the sector before it: one a row, of at most 20
// parts of 13 characters, none with the 0 that ends a name.
// Input: the sector (bytes past the input read as 00h), then the one before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console_text.h"
#include "fs/directory_entry.h"
#include "fs/exfat_entry_sets.h"
#include "fs/long_names.h"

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

  std::vector<std::uint8_t> padded(sector.begin(), sector.end());
  padded.resize(std::max<std::size_t>(padded.size(), 512));
  const std::span<const std::uint8_t> whole(padded);
  const std::vector<std::optional<LongName>> longNames =
      LongNamesOf(whole.subspan(512), whole.subspan(0, 512));
  if (longNames.size() != FatDirectoryEntries(whole.subspan(0, 512)).size()) std::abort();
  for (const std::optional<LongName>& name : longNames)
    if (name && (name->empty() || name->size() > 20 * 13 || std::find(name->begin(), name->end(), 0) != name->end()))
      std::abort();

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
