// glim2-undo: the entry point; see undo/undo_replay.h.
#include <iostream>
#include <string>
#include <vector>

#include "disk/undo_replay.h"

int main(int argc, char** argv) {
  // Starts at argv + 1 to leave out the program name, so argc must be at least 1.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = glim2::RunUndoProgram(arguments, glim2::ProcessEnvironment, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
