/*
 * Looks up interface text by its Russian wording, which is both the key and the fallback: where
 * English is not the current language, or the table has no translation, the Russian text itself is
 * returned.
 */
#include "lang/catalog.h"

#include <algorithm>
#include <span>

#include "lang/catalog_table.h"
#include "lang/language.h"

namespace glim2 {
namespace {

// The binary search needs the table sorted by `russian` in string_view order; an entry out of
// place may not be found.
const CatalogEntry* Find(std::string_view russian) {
  std::span<const CatalogEntry> entries(kEnglishCatalog, kEnglishCatalogSize);
  auto at = std::lower_bound(entries.begin(), entries.end(), russian,
                             [](const CatalogEntry& entry, std::string_view key) { return entry.russian < key; });
  return at != entries.end() && at->russian == russian ? &*at : nullptr;
}

std::string_view RussianForm(std::uint64_t count, std::string_view one, std::string_view few, std::string_view many) {
  std::uint64_t tens = count % 100, units = count % 10;
  // Tested first, since 12 ends in 2 yet takes `many`, as does 111; 21 takes `one`.
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

}  // namespace

// The result may be a view of the argument, so the caller's text must outlive it.
std::string_view TrView(std::string_view russian) {
  if (CurrentLanguage() == Language::kEnglish)
    if (const CatalogEntry* entry = Find(russian); entry && !entry->english.empty()) return entry->english;
  return russian;
}

std::string Tr(std::string_view russian) { return std::string(TrView(russian)); }

// The entry is found by `one` alone. English takes the singular only for exactly 1, so 21 gets the
// plural.
std::string TrPlural(std::uint64_t count, std::string_view one, std::string_view few, std::string_view many) {
  if (CurrentLanguage() == Language::kEnglish)
    if (const CatalogEntry* entry = Find(one); entry && !entry->englishPlural.empty())
      return std::string(count == 1 ? entry->english : entry->englishPlural);
  return std::string(RussianForm(count, one, few, many));
}

}  // namespace glim2
