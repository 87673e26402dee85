// What a terminal sends, turned into keys: UTF-8 characters become their code
// page 866 codes, escape sequences (xterm/VT220 with modifiers, SS3, the Linux
// console, rxvt) become extended keys. A pure function over bytes: the caller
// keeps the bytes that have arrived and says when no more will come soon.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "term/keys.h"

namespace glim2 {

enum KeyModifier : unsigned { kShiftModifier = 1, kAltModifier = 2, kCtrlModifier = 4 };

// The key with Shift, Alt and Ctrl added as the BIOS reports the combination:
// Alt wins over Ctrl, Ctrl over Shift; a key without such a form stays itself.
// Only the forms the program can tell apart are made: Alt and Ctrl letters,
// Ctrl-Enter (10), Shift-Tab, and the modified function and cursor keys.
KeyCode WithModifiers(KeyCode key, unsigned modifiers);

// F1 to F10 for the digits 1 to 9 and 0; nothing for other keys.
std::optional<KeyCode> FunctionKeyOfDigit(KeyCode key);

struct KeyDecoderOptions {
  // The Linux console and rxvt send Shift-F1 and Shift-F2 as the sequences
  // xterm uses for F11 and F12.
  bool shiftedFunctionKeysFrom23 = false;
};
// The options for a terminal type (the TERM variable; null allowed).
KeyDecoderOptions KeyDecoderOptionsForTerm(const char* term);

struct DecodedKey {
  std::size_t length = 0;      // bytes taken; 0: wait for more
  std::optional<KeyCode> key;  // none: the bytes stand for no key
};

// The first key of the input. With complete false an unfinished sequence or
// character asks for more (length 0); with complete true (the short wait
// after the last byte has passed) it is decided from what is there: a lone
// Esc is Esc, an unfinished sequence is dropped. Empty input gives length 0.
DecodedKey DecodeKey(std::string_view input, bool complete, const KeyDecoderOptions& options = {});

// Every key of the input, as if nothing more were to come.
std::vector<KeyCode> DecodeKeys(std::string_view input, const KeyDecoderOptions& options = {});

}  // namespace glim2
