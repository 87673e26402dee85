// The commands of the sector screen's keys, and the table that binds them.
#pragma once

#include "editor/program.h"

namespace glim2 {

struct KeyCommand {
  KeyCode key;
  void (*run)(Program&);
};

// The command bound to an extended key or to Tab/Backspace; null for the rest,
// which go to editing. A typed character never finds an extended key's command.
const KeyCommand* FindKeyCommand(KeyCode key);
// A key without a command: a hex digit in hex editing, a character of code 32
// or more in character editing; ignored while viewing.
void EditWithKey(Program& program, KeyCode key);

void ToggleEditMode(Program& program);
void ToggleEditKind(Program& program);
void NextHelpPage(Program& program);
void NextEncoding(Program& program);
void MoveUp(Program& program);
void MoveDown(Program& program);
void MoveLeft(Program& program);
void MoveRight(Program& program);
void MoveWordLeft(Program& program);
void MoveWordRight(Program& program);
void MoveHome(Program& program);
void MoveEnd(Program& program);
void MovePageUp(Program& program);
void MovePageDown(Program& program);
void PreviousSector(Program& program);
void NextSector(Program& program);
void GoToSector(Program& program);
void StepBack(Program& program);
void ConvertNumber(Program& program);
// F9: asks which view to open, opens it and, after a jump, the views the
// sectors it leads to ask for.
void ViewMenu(Program& program);
void CopySector(Program& program);
void PasteSector(Program& program);
void WriteSectorBack(Program& program);

}  // namespace glim2
