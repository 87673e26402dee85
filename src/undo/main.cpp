// glim2-undo: the entry point; see undo/undo_replay.h.
#include <iostream>
#include <string>
#include <vector>

#include "disk/undo_replay.h"
#include "lang/language_choice.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // glim2's rule, before the first text.
  glim2::SetLanguage(glim2::ChooseLanguage(glim2::LanguageOptionOf(arguments), glim2::ProcessEnvironment));
  int status = glim2::RunUndoProgram(arguments, glim2::ProcessEnvironment, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
