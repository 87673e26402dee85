// The one place where the real terminal and the real drive are chosen.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/nbd_drive.h"
#include "app/startup.h"
#include "disk/drive_map.h"
#include "disk/posix_disk.h"
#include "screen/terminal_console.h"

int main(int argc, char** argv) {
  using namespace glim2;
  OpenMissingStandardStreams();
  if (argc > 1 && IsUsageRequest(argv[1])) {
    PrintUsage(std::cout);
    return 0;
  }
  std::uint8_t drive = argc > 1 ? ParseDriveArgument(argv[1]) : 0x80;
  std::string path = DrivePath(drive, ProcessEnvironment);
  bool readOnly = ReadOnlyRequested(ProcessEnvironment);
  std::unique_ptr<DiskServices> disk = OpenNbdDrive(path, readOnly, ProcessEnvironment, std::cerr);
  if (!disk) disk = std::make_unique<PosixDisk>(path, readOnly);
  TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, KeyDecoderOptionsForTerm(std::getenv("TERM")));
  Program program(terminal, *disk);
  program.drive.driveNumber = drive;
  ScreenSession session{[&] { terminal.Start(); }, [&] { terminal.Stop(); }};
  return RunProgram(program, std::cout, session);
}
