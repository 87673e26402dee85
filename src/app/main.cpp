// The one place where the real terminal and the real drive are chosen.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>

#include "app/end_notes.h"
#include "app/startup.h"
#include "disk/drive_map.h"
#include "disk/posix_disk.h"
#include "disk/undo_disk.h"
#include "screen/terminal_console.h"

namespace {

// The end notes are due however the run ends, std::exit (end of input)
// included; main clears this before its own objects go.
std::function<void()> g_endNotes;
void WriteEndNotesAtExit() {
  if (g_endNotes) g_endNotes();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glim2;
  OpenMissingStandardStreams();
  if (argc > 1 && IsUsageRequest(argv[1])) {
    PrintUsage(std::cout);
    return 0;
  }
  std::uint8_t drive = argc > 1 ? ParseDriveArgument(argv[1]) : 0x80;
  std::string path = DrivePath(drive, ProcessEnvironment);
  PosixDisk backend(path, ReadOnlyRequested(ProcessEnvironment), WriteInUseRequested(ProcessEnvironment));
  // Every write of the drive passes the undo record, whichever backend it is.
  UndoDisk disk(backend, path, UndoPlaceFor(path, ProcessEnvironment));
  TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, KeyDecoderOptionsForTerm(std::getenv("TERM")));
  Program program(terminal, disk);
  program.drive.driveNumber = drive;
  ScreenSession session{[&] { terminal.Start(); }, [&] { terminal.Stop(); }};
  g_endNotes = [&] { WriteEndNotes(std::cerr, path, disk); };
  std::atexit(WriteEndNotesAtExit);
  int code = RunProgram(program, std::cout, session);
  g_endNotes();
  g_endNotes = nullptr;
  return code;
}
