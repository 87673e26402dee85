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

}  // namespace glim2
