// The one place where the real terminal and the real drive are chosen.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "disk/drive_files.h"
#include "disk/drive_map.h"
#include "disk/drive_open.h"
#include "disk/undo_disk.h"
#include "disk/unmapped_drive.h"
#include "editor/command_line.h"
#include "editor/end_notes.h"
#include "editor/startup.h"
#include "lang/language_choice.h"
#include "term/terminal_console.h"

// Turns the arguments into a drive path, opens a backend for it, puts the undo record in front and
// runs the editor on both. Usage, version and refused options return before a drive is opened.
// Locals are destroyed in reverse order, so the backend outlives the undo disk, and both outlive
// the program built on them.
int main(int argc, char** argv) {
  using namespace glim2;
  OpenMissingStandardStreams();
  // With argc 0 both ends are argv, giving an empty list instead of a range that starts past its
  // end.
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Before the first text, the usage included.
  SetLanguage(ChooseLanguage(LanguageOptionOf(arguments), ProcessEnvironment));
  CommandLine line = ParseCommandLine(arguments, PathExistsOnDisk);
  if (line.action == CommandAction::kUsage) {
    PrintUsage(std::cout);
    return 0;
  }
  if (line.action == CommandAction::kVersion) {
    PrintVersion(std::cout);
    return 0;
  }
  if (line.action == CommandAction::kUnknownOption) return RefuseOption(line.unknownOption, std::cerr);
  if (line.action == CommandAction::kUnknownFormat) return RefuseFormat(line.unknownOption, std::cerr);
  // A path given on the command line wins; the drive number is looked up only without one. If that
  // yields nothing either, UnmappedDrive stands in, so the undo disk still has a backend to wrap.
  std::string path = line.path.empty() ? DrivePath(line.drive, ProcessEnvironment) : line.path;
  bool readOnly = line.readOnly || ReadOnlyRequested(ProcessEnvironment);
  std::unique_ptr<DiskServices> backend;
  ImageChoice image;
  image.format = line.format;
  if (path.empty())
    backend = std::make_unique<UnmappedDrive>(line.drive);
  else
    backend = OpenDrive(path, readOnly, ProcessEnvironment, image);
  // Every write of the drive passes the undo record, whichever backend it is.
  UndoDisk disk(*backend, path, UndoPlaceFor(path, ProcessEnvironment));
  TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, KeyDecoderOptionsForTerm(std::getenv("TERM")));
  Program program(terminal, disk);
  program.drive.driveNumber = line.drive;
  program.drive.notFound = line.notFound;
  // Taken from image after the opening above, which is handed it.
  program.drive.files = DriveFilesOf(path, image.uses);
  program.drive.imageFormat = image.formatTaken;
  ScreenSession session{[&] { terminal.Start(); }, [&] { terminal.Stop(); }};
  int code = RunProgram(program, std::cout, session, std::cerr);
  WriteEndNotes(std::cerr, path, disk, image.uses);
  return code;
}
