/*
 * Composes escape sequences and glyphs as strings and sends nothing itself. FrameUpdate records
 * the frame as shown while building it, so the caller must write out each result, in order.
 */
#include "term/terminal_output.h"

#include "base/cp866.h"

namespace glim2 {
namespace {

// The sequence takes the row first: column 5, row 24 gives "24;5H" after the bracket.
void MoveTo(std::string& out, int column, int row) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string FrameUpdate(const ScreenModel& model, ShownScreen& shown, TerminalClock::time_point now) {
  std::string out;
  bool full = !shown.valid;
  if (full) out += "\x1b[H\x1b[2J";
  bool drawn = false;
  for (int r = 0; r < kScreenRows; ++r) {
    if (!full && shown.cells[r] == model.cells[r]) continue;
    if (!drawn) out += "\x1b[?25l";  // no cursor flicker across the rows
    drawn = true;
    MoveTo(out, 1, r + 1);
    for (std::uint8_t code : model.cells[r]) out += Cp866Glyph(code);
    shown.cells[r] = model.cells[r];
  }
  TakeBells(shown.bells, model.bells);
  out += DueBell(shown.bells, now);
  // Drawing rows moves the terminal's cursor, so it is put back even if the model's stayed.
  if (drawn || full || model.column != shown.column || model.row != shown.row)
    MoveTo(out, model.column, model.row);
  if (drawn) out += "\x1b[?25h";
  shown.column = model.column;
  shown.row = model.row;
  shown.valid = true;
  return out;
}

// Overwrites the screen without a ShownScreen to update; the caller must clear `valid` itself.
std::string SmallTerminalNotice(int columns, int rows) {
  return "\x1b[H\x1b[2J" + Tr("Окно меньше 80x25 (сейчас ") + std::to_string(columns) + "x" + std::to_string(rows) +
         Tr("): увеличьте его");
}

}  // namespace glim2
