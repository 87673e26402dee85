// The steps the structure views share: their title row, the jump to a
// sector, the step back through the history and the F5 and Shift-F5
// prompts. A step that ends the view tells how (view_end.h); the view then
// clears the screen and returns it.
#pragma once
#include <string>
#include <vector>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/volume_layout.h"
#include "term/prompt.h"

namespace glim2 {

// " Сектор: ", the current sector in hex, the size text.
std::string ViewTitle(const Program& program);
// Writes the lines from row 1 down, one a row, after clearing the screen; a
// line is fitted to the cells left before the screen would scroll.
void DrawViewLines(Program& program, const std::vector<std::string>& lines);

// Recorded read of the sector, window and cursor to the top: kJumped.
ViewEnd JumpToSector(Program& program, SectorNumber sector);
// Backspace: stays open (only a redraw) when the history holds nothing to go
// back to; else steps back, kJumped when the sector was read, else kClosed.
KeyOutcome StepBackFromView(Program& program);
// F5: asks for a sector (a leading sign counts from the current one) and jumps.
KeyOutcome AskSectorAndJump(Program& program);
// Shift-F5: asks for a cluster and jumps to its first sector in `layout`.
KeyOutcome AskClusterAndJump(Program& program, const VolumeLayout& layout);

// F6: the folder view of the volume that holds the sector (folder_view.cpp).
KeyOutcome FolderViewFromView(Program& program);
// Shift-F6: whose the sector is, on the prompt row until the next key (sector_owners.cpp).
KeyOutcome SectorOwnerFromView(Program& program);

// What a view that sets Program::shown leaves: the view below gets its own back on the way out.
struct ShownRestorer {
  Program& program;
  const std::optional<Program::ShownFile> below = program.shown;
  ~ShownRestorer() { program.shown = below; }
};

// Runs a view: draws its lines, reads a key and acts, until the view ends.
// Esc (and the end of input), Backspace, F5, F6 and Shift-F6 mean the same in every view;
// every other key goes to `act`, which tells whether and how the view ends. Every ending clears the
// screen. Drawing only reads what the keys changed. A notice (a sector the
// view paged to could not be read) stands on the prompt row until the next
// key; one set by the key that ends the view passes on to the sector screen.
template <class Draw, class Act>
ViewEnd RunView(Program& program, Draw draw, Act act) {
  for (;;) {
    DrawViewLines(program, draw());
    if (!program.notice.empty()) ShowPrompt(program.console, program.notice);
    KeyCode key = ReadKeyCode(program);
    program.notice.clear();
    KeyOutcome end = key == kEsc || key == kEndOfInput ? ViewEnd::kClosed
                     : key == kBackspace ? StepBackFromView(program)
                     : key == kF5        ? AskSectorAndJump(program)
                     : key == kF6        ? FolderViewFromView(program)
                     : key == kShiftF6   ? SectorOwnerFromView(program)
                                         : act(key);
    if (end) {
      program.console.ClearScreen();
      return *end;
    }
  }
}

}  // namespace glim2
