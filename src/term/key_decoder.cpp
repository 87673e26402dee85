#include "term/key_decoder.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/cp866.h"

namespace glim2 {
namespace {

constexpr char kEscByte = '\x1b';
// Longer input with no final byte is no sequence a keyboard sends.
constexpr std::size_t kLongestSequence = 32;

// The scan codes of one key alone and with Shift, Ctrl and Alt.
struct KeyForms {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<KeyForms, 22> kForms = {{
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
    // Shift with a cursor key gives the key itself, as on the PC keyboard.
    {0x47, 0x47, 0x77, 0x97},
    {0x48, 0x48, 0x8D, 0x98},
    {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B},
    {0x4D, 0x4D, 0x74, 0x9D},
    {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0},
    {0x51, 0x51, 0x76, 0xA1},
    {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
}};

// The modifiers of the four columns of KeyForms.
constexpr std::array<unsigned, 4> kFormModifiers = {0, kShiftModifier, kCtrlModifier, kAltModifier};

// Letters by keyboard position, for Alt: the Latin and the Russian layout.
struct LetterRow {
  std::u32string_view letters;
  std::uint8_t firstScan;
};
constexpr std::array<LetterRow, 6> kLetterRows = {{
    {U"qwertyuiop", 0x10},
    {U"asdfghjkl", 0x1E},
    {U"zxcvbnm", 0x2C},
    {U"йцукенгшщзхъ", 0x10},
    {U"фывапролджэё", 0x1E},  // ё stands at 29h, after э at 28h
    {U"ячсмитьбю", 0x2C},
}};

char32_t LowerLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= U'А' && c <= U'Я') return c + 0x20;
  if (c == U'Ё') return U'ё';
  return c;
}

std::optional<std::uint8_t> AltLetterScan(char32_t c) {
  c = LowerLetter(c);
  for (const LetterRow& row : kLetterRows) {
    std::size_t at = row.letters.find(c);
    if (at != std::u32string_view::npos) return static_cast<std::uint8_t>(row.firstScan + at);
  }
  return std::nullopt;
}

// The Unicode code point of a code page 866 code.
char32_t Cp866CodePoint(KeyCode key) {
  if (key < 0x80) return key;
  return DecodeUtf8(Cp866Glyph(static_cast<std::uint8_t>(key)), true).codePoint.value_or(0);
}

unsigned ModifiersOfParameter(int parameter) {
  if (parameter < 2) return 0;
  unsigned bits = static_cast<unsigned>(parameter - 1);
  unsigned modifiers = bits & (kShiftModifier | kAltModifier | kCtrlModifier);
  if (bits & 8) modifiers |= kAltModifier;  // Meta counts as Alt
  return modifiers;
}

DecodedKey Drop(std::size_t length) { return {length, std::nullopt}; }
DecodedKey Key(std::size_t length, KeyCode key) { return {length, key}; }

// A typed character as a key; picture glyphs of the control codes stand for no key,
// so that pasting one never acts as Enter or Backspace.
std::optional<KeyCode> CharacterKey(char32_t c) {
  if (c == 0x7F || c == 0x08) return kBackspace;
  if (c < 0x80) return static_cast<KeyCode>(c);
  std::optional<std::uint8_t> code = Cp866FromCodePoint(c);
  if (!code || *code < 0x20) return std::nullopt;
  return *code;
}

// CSI n ~ (VT220 editing and function keys) by n.
struct TildeRow {
  int n;
  KeyCode key;
};
constexpr TildeRow kTildeKeys[] = {
    {1, kHome},
    {7, kHome},
    {2, kInsert},
    {3, kDelete},
    {4, kEnd},
    {8, kEnd},
    {5, kPgUp},
    {6, kPgDn},
    {11, kF1},
    {12, kF2},
    {13, kF3},
    {14, kF4},
    {15, kF5},
    {17, kF6},
    {18, kF7},
    {19, kF8},
    {20, kF9},
    {21, kF10},
    {23, kF11},
    {24, kF12},
    // F13 to F20 of the VT220: Shift-F3 to Shift-F10 on the Linux console and rxvt.
    {25, kShiftF3},
    {26, kShiftF4},
    {28, kShiftF5},
    {29, kShiftF6},
    {31, kShiftF7},
    {32, kShiftF8},
    {33, kShiftF9},
    {34, kShiftF10},
};

std::optional<KeyCode> TildeKey(int n, const KeyDecoderOptions& options) {
  if (options.shiftedFunctionKeysFrom23 && (n == 23 || n == 24)) return n == 23 ? kShiftF1 : kShiftF2;
  for (const TildeRow& row : kTildeKeys)
    if (row.n == n) return row.key;
  return std::nullopt;
}

// The final letter of CSI 1;m X and SS3 X.
constexpr std::string_view kLetterFinals = "ABCDHFPQRSZ";
constexpr std::array<KeyCode, kLetterFinals.size()> kLetterKeys = {kUp, kDown, kRight, kLeft, kHome,    kEnd,
                                                                   kF1, kF2,   kF3,    kF4,   kShiftTab};

std::optional<KeyCode> LetterKey(char final) {
  std::size_t at = kLetterFinals.find(final);
  if (final == 0 || at == std::string_view::npos) return std::nullopt;
  return kLetterKeys[at];
}

constexpr int kMaxParameters = 3;
struct Sequence {
  std::array<int, kMaxParameters> parameters{};
  int count = 0;  // parameters given
  bool privateMarker = false;
  char final = 0;
};

// A key of the Kitty and xterm modifyOtherKeys reports: a character with modifiers.
std::optional<KeyCode> ReportedCharacter(int codePoint, int modifierParameter) {
  if (codePoint <= 0) return std::nullopt;
  std::optional<KeyCode> key = CharacterKey(static_cast<char32_t>(codePoint));
  unsigned modifiers = ModifiersOfParameter(modifierParameter);
  if (!key) return std::nullopt;
  if ((modifiers & kAltModifier) && !IsExtended(*key)) {
    if (std::optional<std::uint8_t> scan = AltLetterScan(static_cast<char32_t>(codePoint)))
      return Extended(*scan);
  }
  return WithModifiers(*key, modifiers);
}

std::optional<KeyCode> CsiKey(const Sequence& s, const KeyDecoderOptions& options) {
  if (s.privateMarker) return std::nullopt;
  int first = s.count > 0 ? s.parameters[0] : 1;
  int second = s.count > 1 ? s.parameters[1] : 1;
  switch (s.final) {
    case '~':
      if (first == 27) return ReportedCharacter(s.parameters[2], second);
      if (std::optional<KeyCode> key = TildeKey(first, options))
        return WithModifiers(*key, ModifiersOfParameter(second));
      return std::nullopt;
    case '^':
    case '$':
    case '@': {  // rxvt: Ctrl, Shift, Ctrl-Shift
      if (s.count == 0) return std::nullopt;
      unsigned modifiers = s.final == '^'   ? kCtrlModifier
                           : s.final == '$' ? kShiftModifier
                                            : kCtrlModifier | kShiftModifier;
      if (std::optional<KeyCode> key = TildeKey(first, options)) return WithModifiers(*key, modifiers);
      return std::nullopt;
    }
    case 'u':
      return s.count > 0 ? ReportedCharacter(first, second) : std::nullopt;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift-arrows
      return LetterKey(static_cast<char>(s.final - 'a' + 'A'));
    default:
      if (std::optional<KeyCode> key = LetterKey(s.final)) {
        // CSI 1;5C, and the older CSI 5C of some terminals.
        int modifier = s.count > 1 ? second : s.count == 1 ? first : 1;
        return WithModifiers(*key, ModifiersOfParameter(modifier));
      }
      return std::nullopt;
  }
}

// Parses the parameters and final byte after ESC [ (or ESC O). Returns the
// bytes taken counting from `start`, 0 when unfinished; a broken sequence
// (a byte no sequence holds) ends just before that byte with final 0.
std::size_t ParseSequence(std::string_view input, std::size_t start, Sequence& s) {
  int current = -1;
  for (std::size_t i = start; i < input.size() && i < kLongestSequence; ++i) {
    unsigned char b = static_cast<unsigned char>(input[i]);
    if (b >= '0' && b <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (b - '0');
      if (current > 99999) current = 99999;
    } else if (b == ';' || b == ':') {
      if (s.count < kMaxParameters) s.parameters[s.count] = current < 0 ? 1 : current;
      ++s.count;
      current = -1;
    } else if (b >= 0x3C && b <= 0x3F) {
      s.privateMarker = true;
    } else if (b == '$' || (b >= 0x40 && b <= 0x7E)) {  // '$' ends rxvt's Shift forms
      if (current >= 0) {
        if (s.count < kMaxParameters) s.parameters[s.count] = current;
        ++s.count;
      }
      s.final = static_cast<char>(b);
      return i + 1;
    } else if (b < 0x20 || b >= 0x7F) {
      return i;
    }
  }
  return input.size() >= kLongestSequence ? kLongestSequence : 0;
}

// ESC [ ... : input starts with ESC [.
DecodedKey DecodeCsi(std::string_view input, bool complete, const KeyDecoderOptions& options) {
  if (input.size() > 2 && input[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A
    if (input.size() < 4) return complete ? Drop(3) : DecodedKey{};
    char c = input[3];
    if (c >= 'A' && c <= 'E') return Key(4, Extended(0x3B + c - 'A'));
    return Drop(static_cast<unsigned char>(c) < 0x20 ? 3 : 4);
  }
  Sequence s;
  std::size_t end = ParseSequence(input, 2, s);
  if (end == 0) return complete ? Drop(input.size()) : DecodedKey{};
  if (s.final == 0) return Drop(end);
  std::optional<KeyCode> key = CsiKey(s, options);
  return {end, key};
}

// ESC O ... : input starts with ESC O and has at least one more byte.
DecodedKey DecodeSs3(std::string_view input, bool complete) {
  Sequence s;
  std::size_t end = ParseSequence(input, 2, s);
  if (end == 0) return complete ? Drop(input.size()) : DecodedKey{};
  if (s.final == 0) return Drop(end);
  int modifier = s.count > 0 ? s.parameters[std::min(s.count, kMaxParameters) - 1] : 1;
  if (s.final >= 'a' && s.final <= 'd')  // rxvt Ctrl-arrows
    return {end, WithModifiers(*LetterKey(static_cast<char>(s.final - 'a' + 'A')), kCtrlModifier)};
  if (s.final == 'M') return Key(end, kEnter);  // keypad Enter in application mode
  std::optional<KeyCode> key = LetterKey(s.final);
  if (!key) return Drop(end);
  return {end, WithModifiers(*key, ModifiersOfParameter(modifier))};
}

DecodedKey DecodeEscape(std::string_view input, bool complete, const KeyDecoderOptions& options) {
  if (input.size() == 1) return complete ? Key(1, kEsc) : DecodedKey{};
  char second = input[1];
  if (second == '[') return DecodeCsi(input, complete, options);
  if (second == 'O') {
    if (input.size() > 2) return DecodeSs3(input, complete);
    if (!complete) return {};  // SS3 or Alt-O: the next byte tells
  }
  if (second == kEscByte) {
    // ESC before a sequence is Alt with that key; ESC ESC otherwise is two Escs.
    if (input.size() == 2) return complete ? Key(1, kEsc) : DecodedKey{};
    if (input[2] != '[' && input[2] != 'O') return Key(1, kEsc);
    DecodedKey inner = DecodeEscape(input.substr(1), complete, options);
    if (inner.length == 0) return inner;
    if (inner.key && IsExtended(*inner.key)) inner.key = WithModifiers(*inner.key, kAltModifier);
    return {inner.length + 1, inner.key};
  }
  // Esc-prefixed Alt: letters give Alt-letters, digits the function keys.
  Utf8Result character = DecodeUtf8(input.substr(1), complete);
  if (character.length == 0) return {};
  if (character.codePoint) {
    char32_t c = *character.codePoint;
    if (c >= U'0' && c <= U'9') return Key(2, *FunctionKeyOfDigit(static_cast<KeyCode>(c)));
    if (std::optional<std::uint8_t> scan = AltLetterScan(c))
      return Key(1 + character.length, Extended(*scan));
  }
  return Key(1, kEsc);
}

}  // namespace

KeyCode WithModifiers(KeyCode key, unsigned modifiers) {
  if (modifiers == 0) return key;
  if (IsExtended(key)) {
    for (const KeyForms& forms : kForms) {
      const std::array<std::uint8_t, 4> byModifier = {forms.plain, forms.shift, forms.ctrl, forms.alt};
      for (unsigned have = 0; have < 4; ++have) {
        if (Extended(byModifier[have]) != key) continue;
        unsigned all = modifiers | kFormModifiers[have];
        if (all & kAltModifier) return Extended(forms.alt);
        if (all & kCtrlModifier) return Extended(forms.ctrl);
        return Extended(forms.shift);
      }
    }
    return key;
  }
  if (modifiers & kAltModifier) {
    if (std::optional<std::uint8_t> scan = AltLetterScan(Cp866CodePoint(key))) return Extended(*scan);
    return key;
  }
  if (modifiers & kCtrlModifier) {
    if (key == kEnter) return kCtrlEnter;
    char32_t lower = LowerLetter(key);
    if (key < 0x80 && lower >= U'a' && lower <= U'z') return static_cast<KeyCode>(lower - U'a' + 1);
    return key;
  }
  if (key == kTab) return kShiftTab;
  return key;
}

std::optional<KeyCode> FunctionKeyOfDigit(KeyCode key) {
  if (key == '0') return kF10;
  if (key >= '1' && key <= '9') return Extended(0x3B + key - '1');
  return std::nullopt;
}

KeyDecoderOptions KeyDecoderOptionsForTerm(const char* term) {
  std::string_view name = term ? term : "";
  KeyDecoderOptions options;
  options.shiftedFunctionKeysFrom23 = name.rfind("linux", 0) == 0 || name.rfind("rxvt", 0) == 0;
  return options;
}

DecodedKey DecodeKey(std::string_view input, bool complete, const KeyDecoderOptions& options) {
  if (input.empty()) return {};
  if (input[0] == kEscByte) return DecodeEscape(input, complete, options);
  Utf8Result character = DecodeUtf8(input, complete);
  if (character.length == 0) return {};
  if (!character.codePoint) return Drop(character.length);
  return {character.length, CharacterKey(*character.codePoint)};
}

std::vector<KeyCode> DecodeKeys(std::string_view input, const KeyDecoderOptions& options) {
  std::vector<KeyCode> keys;
  while (!input.empty()) {
    DecodedKey decoded = DecodeKey(input, true, options);
    if (decoded.key) keys.push_back(*decoded.key);
    input.remove_prefix(decoded.length);
  }
  return keys;
}

}  // namespace glim2
