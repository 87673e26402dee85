// One value per key press. A typed character is its code page 866 code
// (0-255); an extended key is kExtended + its BIOS scan code. The two ranges
// never meet, so a Cyrillic letter can never be taken for a function key.
#pragma once
#include <cstdint>

namespace glim2 {

using KeyCode = std::uint16_t;

constexpr KeyCode kExtended = 256;
constexpr KeyCode Extended(int scanCode) { return static_cast<KeyCode>(kExtended + scanCode); }
constexpr bool IsExtended(KeyCode key) { return key >= kExtended; }
constexpr bool IsCharacter(KeyCode key, char c) {
  return key == static_cast<unsigned char>(c);
}

// Not a key: the input has ended (the terminal closed). Every read after
// the end gives it again, so each loop that waits for keys ends in turn.
constexpr KeyCode kEndOfInput = 0xFFFF;

// Characters the program gives a meaning of their own.
constexpr KeyCode kBackspace = 8;
constexpr KeyCode kTab = 9;
constexpr KeyCode kCtrlEnter = 10;  // Ctrl-J on a terminal
constexpr KeyCode kEnter = 13;
constexpr KeyCode kEsc = 27;

// Extended keys, by BIOS scan code.
constexpr KeyCode kF1 = Extended(0x3B);
constexpr KeyCode kF2 = Extended(0x3C);
constexpr KeyCode kF3 = Extended(0x3D);
constexpr KeyCode kF4 = Extended(0x3E);
constexpr KeyCode kF5 = Extended(0x3F);
constexpr KeyCode kF6 = Extended(0x40);
constexpr KeyCode kF7 = Extended(0x41);
constexpr KeyCode kF8 = Extended(0x42);
constexpr KeyCode kF9 = Extended(0x43);
constexpr KeyCode kF10 = Extended(0x44);
constexpr KeyCode kHome = Extended(0x47);
constexpr KeyCode kUp = Extended(0x48);
constexpr KeyCode kPgUp = Extended(0x49);
constexpr KeyCode kLeft = Extended(0x4B);
constexpr KeyCode kRight = Extended(0x4D);
constexpr KeyCode kEnd = Extended(0x4F);
constexpr KeyCode kDown = Extended(0x50);
constexpr KeyCode kPgDn = Extended(0x51);
constexpr KeyCode kInsert = Extended(0x52);
constexpr KeyCode kDelete = Extended(0x53);
constexpr KeyCode kShiftF1 = Extended(0x54);
constexpr KeyCode kShiftF2 = Extended(0x55);
constexpr KeyCode kShiftF5 = Extended(0x58);
constexpr KeyCode kShiftF7 = Extended(0x5A);
constexpr KeyCode kCtrlF1 = Extended(0x5E);
constexpr KeyCode kCtrlF2 = Extended(0x5F);
constexpr KeyCode kCtrlF3 = Extended(0x60);
constexpr KeyCode kCtrlF5 = Extended(0x62);
constexpr KeyCode kAltF1 = Extended(0x68);
constexpr KeyCode kAltF2 = Extended(0x69);
constexpr KeyCode kAltF5 = Extended(0x6C);
constexpr KeyCode kAltF9 = Extended(0x70);
constexpr KeyCode kCtrlLeft = Extended(0x73);
constexpr KeyCode kCtrlRight = Extended(0x74);
constexpr KeyCode kCtrlEnd = Extended(0x75);
constexpr KeyCode kCtrlPgDn = Extended(0x76);
constexpr KeyCode kCtrlHome = Extended(0x77);
constexpr KeyCode kCtrlPgUp = Extended(0x84);
constexpr KeyCode kAltX = Extended(0x2D);

// The rest of the function key family and the modified cursor keys, as the
// terminal decodes them (BIOS scan codes of the enhanced keyboard).
constexpr KeyCode kShiftTab = Extended(0x0F);
constexpr KeyCode kF11 = Extended(0x85);
constexpr KeyCode kF12 = Extended(0x86);
constexpr KeyCode kShiftF3 = Extended(0x56);
constexpr KeyCode kShiftF4 = Extended(0x57);
constexpr KeyCode kShiftF6 = Extended(0x59);
constexpr KeyCode kShiftF8 = Extended(0x5B);
constexpr KeyCode kShiftF9 = Extended(0x5C);
constexpr KeyCode kShiftF10 = Extended(0x5D);
constexpr KeyCode kCtrlF4 = Extended(0x61);
constexpr KeyCode kCtrlF6 = Extended(0x63);
constexpr KeyCode kCtrlF7 = Extended(0x64);
constexpr KeyCode kCtrlF8 = Extended(0x65);
constexpr KeyCode kCtrlF9 = Extended(0x66);
constexpr KeyCode kCtrlF10 = Extended(0x67);
constexpr KeyCode kAltF3 = Extended(0x6A);
constexpr KeyCode kAltF4 = Extended(0x6B);
constexpr KeyCode kAltF6 = Extended(0x6D);
constexpr KeyCode kAltF7 = Extended(0x6E);
constexpr KeyCode kAltF8 = Extended(0x6F);
constexpr KeyCode kAltF10 = Extended(0x71);
constexpr KeyCode kShiftF11 = Extended(0x87);
constexpr KeyCode kShiftF12 = Extended(0x88);
constexpr KeyCode kCtrlF11 = Extended(0x89);
constexpr KeyCode kCtrlF12 = Extended(0x8A);
constexpr KeyCode kAltF11 = Extended(0x8B);
constexpr KeyCode kAltF12 = Extended(0x8C);
constexpr KeyCode kCtrlUp = Extended(0x8D);
constexpr KeyCode kCtrlDown = Extended(0x91);
constexpr KeyCode kCtrlInsert = Extended(0x92);
constexpr KeyCode kCtrlDelete = Extended(0x93);
constexpr KeyCode kAltHome = Extended(0x97);
constexpr KeyCode kAltUp = Extended(0x98);
constexpr KeyCode kAltPgUp = Extended(0x99);
constexpr KeyCode kAltLeft = Extended(0x9B);
constexpr KeyCode kAltRight = Extended(0x9D);
constexpr KeyCode kAltEnd = Extended(0x9F);
constexpr KeyCode kAltDown = Extended(0xA0);
constexpr KeyCode kAltPgDn = Extended(0xA1);
constexpr KeyCode kAltInsert = Extended(0xA2);
constexpr KeyCode kAltDelete = Extended(0xA3);

}  // namespace glim2
