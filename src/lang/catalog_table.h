// The compiled catalog, generated from po/en.po at build time: its entries
// sorted by the bytes of their Russian (UTF-8).
#pragma once
#include <cstddef>
#include <string_view>

namespace glim2 {

struct CatalogEntry {
  std::string_view russian;        // the msgid; of a plural entry its "one" form
  std::string_view english;        // msgstr, or msgstr[0] of a plural entry
  std::string_view englishPlural;  // msgstr[1] of a plural entry; empty otherwise
};

extern const CatalogEntry kEnglishCatalog[];
extern const std::size_t kEnglishCatalogSize;

}  // namespace glim2
