// The steps the three structure views share: their title row, the jump to a
// sector, the step back through the history and the F5 prompt. A step that
// ends the view returns true; the view then clears the screen and returns.
#pragma once
#include <string>
#include <vector>

#include "editor/program.h"

namespace glim2 {

// " Сектор: ", the current sector in hex, the size text.
std::string ViewTitle(const Program& program);
// Writes the lines from row 1 down, one a row, after clearing the screen.
void DrawViewLines(Program& program, const std::vector<std::string>& lines);

// Recorded read of the sector, window and cursor to the top, analyse set.
void JumpToSector(Program& program, SectorNumber sector);
// Backspace: false (only a redraw) when the history holds nothing to go back
// to; else steps back and asks for the sector to be analysed when it was read.
bool StepBackFromView(Program& program);
// F5: asks for a sector (a leading sign counts from the current one) and jumps.
bool AskSectorAndJump(Program& program);
// Shift-F5 of the directory views: asks for a cluster and jumps to its first
// sector in `layout`.
bool AskClusterAndJump(Program& program, const VolumeLayout& layout);
// Up, Down, Ctrl-PgUp and Ctrl-PgDn of the directory views: the selection
// (1-based) moves among `rowCount` rows; paging reads the neighbouring sector
// inside the view and puts the selection back on the first row. False for
// every other key.
bool MoveInDirectory(Program& program, KeyCode key, int& selectedRow, int rowCount);

// Runs a view: draws its lines, reads a key and acts, until the view ends.
// Esc (and the end of input), Backspace and F5 mean the same in every view; every other key goes to
// `act`, which tells whether the view ends. Every ending clears the screen.
template <class Draw, class Act>
void RunView(Program& program, Draw draw, Act act) {
  for (;;) {
    DrawViewLines(program, draw());
    KeyCode key = ReadKeyCode(program);
    bool ended = key == kEsc || key == kEndOfInput ? true
                 : key == kBackspace ? StepBackFromView(program)
                 : key == kF5        ? AskSectorAndJump(program)
                                     : act(key);
    if (ended) return program.console.ClearScreen();
  }
}

}  // namespace glim2
