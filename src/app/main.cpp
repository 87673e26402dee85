// The one place where the real terminal and the real drive are chosen.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/command_line.h"
#include "app/nbd_drive.h"
#include "app/startup.h"
#include "disk/drive_map.h"
#include "disk/posix_disk.h"
#include "disk/unmapped_drive.h"
#include "screen/terminal_console.h"

int main(int argc, char** argv) {
  using namespace glim2;
  OpenMissingStandardStreams();
  CommandLine line = ParseCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc}, PathExistsOnDisk);
  if (line.action == CommandAction::kUsage) {
    PrintUsage(std::cout);
    return 0;
  }
  if (line.action == CommandAction::kVersion) {
    PrintVersion(std::cout);
    return 0;
  }
  std::string path = line.path.empty() ? DrivePath(line.drive, ProcessEnvironment) : line.path;
  bool readOnly = line.readOnly || ReadOnlyRequested(ProcessEnvironment);
  std::unique_ptr<DiskServices> disk;
  if (path.empty())
    disk = std::make_unique<UnmappedDrive>(line.drive);
  else
    disk = OpenNbdDrive(path, readOnly, ProcessEnvironment);
  if (!disk) disk = std::make_unique<PosixDisk>(path, readOnly);
  TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, KeyDecoderOptionsForTerm(std::getenv("TERM")));
  Program program(terminal, *disk);
  program.drive.driveNumber = line.drive;
  ScreenSession session{[&] { terminal.Start(); }, [&] { terminal.Stop(); }};
  return RunProgram(program, std::cout, session, std::cerr);
}
