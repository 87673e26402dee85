// Code page 866 and UTF-8. Inside the program every text is code page 866;
// UTF-8 exists only at the terminal and in the source of the texts.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "lang/catalog.h"

namespace glim2 {

// The glyph of a code as UTF-8. 00h-1Fh and 7Fh are their picture glyphs, so
// no code ever reaches a terminal as a control.
std::string_view Cp866Glyph(std::uint8_t code);

// The code page 866 code of a Unicode code point, if the code page has it.
// Picture glyphs map back to their codes.
std::optional<std::uint8_t> Cp866FromCodePoint(char32_t codePoint);

// The code page 866 code of the UTF-16 character at units[i], if the code page
// has it; a surrogate pair is one character (none the code page has), and i
// is left on its last unit.
std::optional<std::uint8_t> Cp866FromUtf16At(std::span<const std::uint16_t> units, std::size_t& i);

// UTF-8 text to code page 866; a character the code page lacks becomes "?",
// and so does each piece of invalid UTF-8 as DecodeUtf8 delimits it.
// ASCII, control codes included, passes unchanged.
std::string Cp866FromUtf8(std::string_view utf8);

// Code page 866 text to UTF-8 for a stream (standard output): codes below 20h
// and 7Fh pass as themselves, the rest through their glyphs.
std::string StreamUtf8FromCp866(std::string_view cp866);

// A program text (never data: a drive's or a file's text must not be
// translated) in the current language as code page 866.
inline std::string DosText(std::string_view utf8) { return Cp866FromUtf8(TrView(utf8)); }

// The noun after a count ("байт", "байта", "байт"; see TrPlural) as code page 866.
inline std::string DosPlural(std::uint64_t count, std::string_view one, std::string_view few, std::string_view many) {
  return Cp866FromUtf8(TrPlural(count, one, few, many));
}

// Program texts are written in UTF-8 in the source: "Сектор: "_dos, in the
// current language.
inline std::string operator""_dos(const char* text, std::size_t length) {
  return DosText(std::string_view(text, length));
}

// The codes the text console acts on rather than shows: bell, backspace, line
// feed and carriage return. A text read from a drive shows them as something else.
constexpr bool IsConsoleControl(std::uint8_t code) { return code == 7 || code == 8 || code == 10 || code == 13; }

// A name of UTF-16 code units from a drive as code page 866: "?" for a
// character the code page lacks; the picture glyphs map back to control
// codes, which the console would obey, so those too become "?".
std::string Cp866FromUtf16(std::span<const std::uint16_t> units);

}  // namespace glim2
