// The translation of the program's own texts. A text is looked up by its
// Russian, exactly as it stands in the source (UTF-8); what comes from a
// drive or a file never passes here, so a file named like a program text
// keeps its name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace glim2 {

// The text in the current language: the catalog's English when the language
// is English and the catalog has the text, else the Russian itself.
std::string Tr(std::string_view russian);
// The same without a copy: the catalog's text, or `russian` itself (valid
// as long as it is).
std::string_view TrView(std::string_view russian);

// The noun that follows a count, in the current language: the Russian form
// for 1, 21, ... ("байт" one), for 2-4, 22-24, ... ("байта" few) or for the
// rest ("байт" many); in English the catalog's singular for 1 and its plural
// otherwise. The catalog keys the entry by the "one" form.
std::string TrPlural(std::uint64_t count, std::string_view one, std::string_view few, std::string_view many);

}  // namespace glim2
