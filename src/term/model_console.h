// A Console whose output goes to a ScreenModel. The line input is built here
// over ReadKey, so the terminal and the scripted console edit lines alike.
#pragma once
#include "term/console.h"
#include "term/screen_model.h"

namespace glim2 {

class ModelConsole : public Console {
 public:
  ScreenModel screen;

  void MoveCursor(int column, int row) override { screen.MoveCursor(column, row); }
  void ClearScreen() override { screen.Clear(); }
  void ClearToEndOfRow() override { screen.ClearToEndOfRow(); }
  void Write(std::string_view text) override { screen.Write(text); }
  void EndLine() override { screen.EndLine(); }
  std::optional<std::string> ReadLine() override;
};

}  // namespace glim2
