
/*
 * Converts between code page 866 bytes and Unicode, with kGlyphs as the one source for both
 * directions. Code to text is an index into that array; text to code looks in a map built from the
 * same array on first use. UTF-8 and UTF-16 input both end in Cp866FromCodePoint, and the
 * conversions of whole texts turn its empty answer into "?".
 */
#include "base/cp866.h"

#include <array>
#include <map>

namespace glim2 {
namespace {

// 00h shows as a blank, as the text screen always showed it.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "⌂",
    "А", "Б", "В", "Г", "Д", "Е", "Ж", "З",
    "И", "Й", "К", "Л", "М", "Н", "О", "П",
    "Р", "С", "Т", "У", "Ф", "Х", "Ц", "Ч",
    "Ш", "Щ", "Ъ", "Ы", "Ь", "Э", "Ю", "Я",
    "а", "б", "в", "г", "д", "е", "ж", "з",
    "и", "й", "к", "л", "м", "н", "о", "п",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "р", "с", "т", "у", "ф", "х", "ц", "ч",
    "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я",
    "Ё", "ё", "Є", "є", "Ї", "ї", "Ў", "ў",
    "°", "∙", "·", "√", "№", "¤", "■", " ",
};

// Runs from 255 down so that the lowest code wins where glyphs repeat. The blank of 00h thus
// replaces that of 20h, which does no harm, as Cp866FromCodePoint answers a space before it looks
// here.
const std::map<char32_t, std::uint8_t>& CodeOfGlyph() {
  static const std::map<char32_t, std::uint8_t> table = [] {
    std::map<char32_t, std::uint8_t> t;
    for (int code = 255; code >= 0; --code)
      t[DecodeUtf8(kGlyphs[code], true).codePoint.value_or(0)] = static_cast<std::uint8_t>(code);
    return t;
  }();
  return table;
}

}  // namespace

// Needs i < units.size(). For D83Dh DE00h at i = 4 it leaves i at 5, and the caller's own ++i goes
// on to 6; a lone surrogate uses up one unit.
std::optional<std::uint8_t> Cp866FromUtf16At(std::span<const std::uint16_t> units, std::size_t& i) {
  const char32_t unit = units[i];
  if (unit < 0xD800 || unit > 0xDFFF) return Cp866FromCodePoint(unit);
  if (unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
  return std::nullopt;
}

std::string Cp866FromUtf16(std::span<const std::uint16_t> units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // The second test is needed although units below 20h are gone: the bullet U+2022 maps back to
    // 07h, the bell.
    std::optional<std::uint8_t> code = units[i] >= 0x20 ? Cp866FromUtf16At(units, i) : std::nullopt;
    text += code && !IsConsoleControl(*code) ? static_cast<char>(*code) : '?';
  }
  return text;
}

std::string_view Cp866Glyph(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> Cp866FromCodePoint(char32_t codePoint) {
  // ASCII never reaches the table, which knows 01h-1Fh only by their picture glyphs and would find
  // no code for a control.
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  const auto& table = CodeOfGlyph();
  auto found = table.find(codePoint);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::string Cp866FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Result character = DecodeUtf8(utf8.substr(i), true);
    const auto code = character.codePoint ? Cp866FromCodePoint(*character.codePoint) : std::nullopt;
    out += code ? static_cast<char>(*code) : '?';
    // The loop ends only if every length is at least 1, for invalid bytes too.
    i += character.length;
  }
  return out;
}

std::string StreamUtf8FromCp866(std::string_view cp866) {
  std::string out;
  for (char c : cp866) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || code == 0x7F)
      out += c;
    else
      out += kGlyphs[code];
  }
  return out;
}

}  // namespace glim2
