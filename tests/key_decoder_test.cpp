// What terminals send, and the keys it must become.
#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/key_prefix.h"

namespace glim2 {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  std::vector<KeyCode> keys;
};

// The terminal matters because the same bytes mean different keys: ESC [ 23 ~ is F11 under these
// default options and Shift-F1 under the Linux ones.
const KeyDecoderOptions kXterm{};
const KeyDecoderOptions kLinux = KeyDecoderOptionsForTerm("linux");

// DecodeKeys takes the bytes as the whole input, so a sequence cut off at the end is settled at
// once and not waited for. An empty list of keys means that everything was dropped.
void Check(const std::vector<Case>& cases, const KeyDecoderOptions& options) {
  for (const Case& c : cases) EXPECT_EQ(DecodeKeys(c.bytes, options), c.keys) << c.what;
}

// A character arrives as UTF-8 and leaves as its code page 866 code, so the house becomes 0x7F
// although the byte 0x7F itself is Backspace. The glyph ♪ stands for code 0x0D in the PC character
// set, and must not turn into Enter. After a broken lead byte only that byte goes: in D0 'z' the z
// survives.
TEST(KeyDecoder, CharactersAndControlKeys) {
  Check(
      {
          {"ASCII", "aZ5 ", {'a', 'Z', '5', ' '}},
          {"Enter is CR", "\r", {kEnter}},
          {"Ctrl-J is Ctrl-Enter", "\n", {kCtrlEnter}},
          {"Tab", "\t", {kTab}},
          {"Backspace as DEL", "\x7f", {kBackspace}},
          {"Backspace as BS", "\b", {kBackspace}},
          {"Ctrl-C reaches the console as 3", "\x03", {3}},
          {"Cyrillic to code page 866", "иСбшЁё", {0xA8, 0x91, 0xA1, 0xE8, 0xF0, 0xF1}},
          {"box drawing and the house", "─⌂", {0xC4, 0x7F}},
          {"characters the code page lacks are dropped", "a€😀b", {'a', 'b'}},
          {"picture glyphs of control codes are dropped, never act as Enter", "♪◘a", {'a'}},
          {"broken UTF-8 is dropped byte by byte", "\xd0z\xff\xc0\x80y", {'z', 'y'}},
          {"a surrogate encoded in UTF-8 is dropped", "\xed\xa0\x80q", {'q'}},
          {"UTF-8 cut at the end is dropped", "a\xd0", {'a'}},
      },
      kXterm);
}

// The modifier parameter is 1 plus the sum of Shift 1, Alt 2, Ctrl 4 and Meta 8. So 7 is Shift,
// Alt and Ctrl less nothing but the 1 when read as Alt 2 + Ctrl 4, and gives Alt; 6 is Shift and
// Ctrl, and gives Ctrl; 4 is Shift and Alt, and gives Alt.
TEST(KeyDecoder, XtermKeysWithModifiers) {
  // An unknown sequence has to be consumed up to its final byte, or the rest of it would arrive as
  // typed characters. Of the paste marks 200 and 201 around an 'a', only the 'a' may remain.
  Check(
      {
          {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {kF1, kF2, kF3, kF4}},
          {"CSI ~ F5-F10",
           "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
           {kF5, kF6, kF7, kF8, kF9, kF10}},
          {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
          {"SS3 arrows", "\x1bOA\x1bOD", {kUp, kLeft}},
          {"Home End, both forms",
           "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
           {kHome, kEnd, kHome, kEnd, kHome, kEnd, kHome, kEnd}},
          {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {kPgUp, kPgDn, kInsert, kDelete}},
          {"Shift-F2 Shift-F5 Shift-F7", "\x1b[1;2Q\x1b[15;2~\x1b[18;2~", {kShiftF2, kShiftF5, kShiftF7}},
          {"Ctrl-F2 Ctrl-F3 Ctrl-F5", "\x1b[1;5Q\x1b[1;5R\x1b[15;5~", {kCtrlF2, kCtrlF3, kCtrlF5}},
          {"Alt-F2 Alt-F5 Alt-F9", "\x1b[1;3Q\x1b[15;3~\x1b[20;3~", {kAltF2, kAltF5, kAltF9}},
          {"Alt wins over Ctrl, Ctrl over Shift", "\x1b[1;7Q\x1b[1;6Q\x1b[1;4Q", {kAltF2, kCtrlF2, kAltF2}},
          {"Meta counts as Alt", "\x1b[20;9~", {kAltF9}},
          {"Ctrl-arrows and Ctrl-PgUp/PgDn",
           "\x1b[1;5D\x1b[1;5C\x1b[5;5~\x1b[6;5~",
           {kCtrlLeft, kCtrlRight, kCtrlPgUp, kCtrlPgDn}},
          {"Shift-arrows are the arrows", "\x1b[1;2A", {kUp}},
          {"Alt-arrows", "\x1b[1;3B", {kAltDown}},
          {"SS3 with a modifier", "\x1bO2P\x1bO5Q", {kShiftF1, kCtrlF2}},
          {"older CSI 5C", "\x1b[5C", {kCtrlRight}},
          {"F11 F12", "\x1b[23~\x1b[24~", {kF11, kF12}},
          {"Shift-Tab", "\x1b[Z", {kShiftTab}},
          {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {kCtrlEnter}},
          {"kitty Ctrl-Enter and Alt-x", "\x1b[13;5u\x1b[120;3u", {kCtrlEnter, kAltX}},
          {"unknown sequences vanish whole", "\x1b[200~a\x1b[201~\x1b[?1;2c\x1b[99~\x1b[0~\x1bOz", {'a'}},
      },
      kXterm);
}

// The numbers for Shift-F3 to Shift-F10 skip 27 and 30, so they cannot be had by adding to a base.
// In the rxvt forms the end of the sequence carries the modifier: ^ for Ctrl, $ for Shift, or a
// small letter in place of the capital for the arrows.
TEST(KeyDecoder, LinuxConsoleAndRxvt) {
  Check(
      {
          {"Linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {kF1, kF2, kF3, kF4, kF5}},
          {"Linux F6-F10", "\x1b[17~\x1b[21~", {kF6, kF10}},
          {"Linux Shift-F1, Shift-F2", "\x1b[23~\x1b[24~", {kShiftF1, kShiftF2}},
          {"Linux Shift-F3..F10",
           "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
           {kShiftF3, kShiftF4, kShiftF5, kShiftF6, kShiftF7, kShiftF8, kShiftF9, kShiftF10}},
          {"rxvt Ctrl and Shift forms",
           "\x1b[12^\x1b[15^\x1b[5^\x1b[6^\x1b[2$",
           {kCtrlF2, kCtrlF5, kCtrlPgUp, kCtrlPgDn, kInsert}},
          {"rxvt Ctrl-arrows", "\x1bOd\x1bOc", {kCtrlLeft, kCtrlRight}},
          {"rxvt Shift-arrows", "\x1b[a", {kUp}},
          {"rxvt F1 as CSI 11~", "\x1b[11~", {kF1}},
      },
      kLinux);
}

// Esc joins the key after it only where an Alt form or a function key results; with '.' or Enter
// both keys are delivered. The literals with digits are split because a hex escape takes in every
// hex digit that follows, so "\x1b1" would be one escape and not two characters.
TEST(KeyDecoder, EscapeAltAndTheLoneEsc) {
  Check(
      {
          {"lone Esc", "\x1b", {kEsc}},
          {"Esc Esc is two Escs", "\x1b\x1b", {kEsc, kEsc}},
          {"Alt-x and Alt-X", "\x1bx\x1bX", {kAltX, kAltX}},
          {"Alt-x on the Russian layout", "\x1bч", {kAltX}},
          {"Esc and a digit are the function keys",
           "\x1b"
           "1\x1b"
           "2\x1b"
           "9\x1b"
           "0",
           {kF1, kF2, kF9, kF10}},
          {"Esc before a function key is its Alt form",
           "\x1b\x1bOQ\x1b\x1b[15~\x1b\x1b[1;5C",
           {kAltF2, kAltF5, kAltRight}},
          {"Esc and a character without an Alt form", "\x1b.\x1b\r", {kEsc, '.', kEsc, kEnter}},
          {"Esc and a broken sequence keeps the byte after it", "\x1b[1\x03", {3}},
          {"an unfinished sequence is dropped", "\x1b[1;5", {}},
          {"ESC O alone is Alt-O", "\x1bO", {Extended(0x18)}},
      },
      kXterm);
}

// Length 0 means that the bytes may still grow into a longer key. Once the input is known to be
// complete the length must be above 0, even for bytes that yield no key, or a caller that advances
// by it would stay in place. E2 94 is the start of a three-byte character.
TEST(KeyDecoder, AnUnfinishedKeyWaitsUntilTheInputIsComplete) {
  for (std::string partial :
       {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b\x1b", "\x1b\x1b[", "\xd0", "\xe2\x94", "\x1b[["}) {
    EXPECT_EQ(DecodeKey(partial, false).length, 0u) << partial.size();
    EXPECT_GT(DecodeKey(partial, true).length, 0u) << partial.size();
  }
  // A finished key does not wait although more input may come, and its length covers only its own
  // 6 bytes, leaving "rest" for the next call.
  DecodedKey f2 = DecodeKey("\x1b[1;2Qrest", false);
  EXPECT_EQ(f2.length, 6u);
  EXPECT_EQ(f2.key, kShiftF2);
}

TEST(KeyDecoder, WithModifiersForCharacters) {
  EXPECT_EQ(WithModifiers(kEnter, kCtrlModifier), kCtrlEnter);
  EXPECT_EQ(WithModifiers('x', kAltModifier), kAltX);
  EXPECT_EQ(WithModifiers(0xE7 /* ч */, kAltModifier), kAltX);
  // Ctrl with a letter is the letter's ASCII control code: 0x63 & 0x1F is 3.
  EXPECT_EQ(WithModifiers('c', kCtrlModifier), 3);
  EXPECT_EQ(WithModifiers(kTab, kShiftModifier), kShiftTab);
  // A character has its Shift in it already, so the modifier changes nothing here.
  EXPECT_EQ(WithModifiers('5', kShiftModifier), '5');
  // Alt replaces the Shift form instead of being added to it, the same precedence as in the
  // terminal's sequences.
  EXPECT_EQ(WithModifiers(kShiftF2, kAltModifier), kAltF2);
}

TEST(KeyPrefix, ReachesKeysTheTerminalCannotSend) {
  struct PrefixCase {
    const char* what;
    std::vector<KeyCode> pressed;
    std::vector<KeyCode> delivered;
  };
  const std::vector<PrefixCase> cases = {
      {"Ctrl-F digit is a function key", {0x06, '0', 0x06, '1'}, {kF10, kF1}},
      {"Ctrl-S digit is Shift-F", {0x13, '2'}, {kShiftF2}},
      {"Ctrl-S F7 is Shift-F7", {0x13, kF7}, {kShiftF7}},
      {"Ctrl-K gives the Ctrl forms",
       {0x0B, '3', 0x0B, kPgDn, 0x0B, kPgUp, 0x0B, kLeft, 0x0B, kEnter},
       {kCtrlF3, kCtrlPgDn, kCtrlPgUp, kCtrlLeft, kCtrlEnter}},
      {"Ctrl-O gives the Alt forms",
       {0x0F, '5', 0x0F, '9', 0x0F, kF2, 0x0F, 'x'},
       {kAltF5, kAltF9, kAltF2, kAltX}},
      {"prefixes add up", {0x13, 0x0F, '2'}, {kAltF2}},
      {"a prefix applies once", {0x13, '2', '2'}, {kShiftF2, '2'}},
      {"keys without such a form pass", {0x0B, kEsc, 'a'}, {kEsc, 'a'}},
      {"plain keys are untouched",
       {'a', kEnter, kTab, kBackspace, kEsc, 0xA8},
       {'a', kEnter, kTab, kBackspace, kEsc, 0xA8}},
  };
  for (const PrefixCase& c : cases) {
    // A new state for each case, so that a prefix left pending by one cannot change the next.
    KeyPrefix prefix;
    std::vector<KeyCode> delivered;
    // A prefix key yields no value and is only remembered in the state. For 0x13, '2', '2' the
    // first delivers nothing, the second comes out as Shift-F2 and uses the prefix up, and the
    // third passes as '2'.
    for (KeyCode key : c.pressed)
      if (std::optional<KeyCode> out = ApplyKeyPrefix(prefix, key)) delivered.push_back(*out);
    EXPECT_EQ(delivered, c.delivered) << c.what;
  }
}

}  // namespace
}  // namespace glim2
