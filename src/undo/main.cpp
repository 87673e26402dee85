// glim2-undo: the entry point; see undo/undo_replay.h.
#include <iostream>
#include <string>
#include <vector>

#include "app/drive_open.h"
#include "undo/undo_replay.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto open = [](const std::string& path, bool readOnly) {
    return glim2::OpenDrive(path, readOnly, glim2::ProcessEnvironment);
  };
  int status = glim2::RunUndoProgram(arguments, glim2::ProcessEnvironment, std::cout, std::cerr, open);
  std::cout.flush();
  return status;
}
