// Start and end of the program: the drive argument, the probe of the drive,
// the capacity and its size text, the shared records, sector 0, the main
// loop, and the usage lines.
#pragma once
#include <cstdint>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "editor/program.h"

namespace glim2 {

// "?" or "/?" exactly: print the usage, probe nothing.
bool IsUsageRequest(std::string_view argument);
// Optional sign, decimal or $hex, 32 bits; the low 8 bits. Invalid gives 0.
std::uint8_t ParseDriveArgument(std::string_view argument);
// The usage lines, UTF-8: the five of the DOS program, then the path form,
// the drive variables, images and NBD, and the options.
void PrintUsage(std::ostream& out);
// "glim2: unknown option --foo" and the usage lines; returns the exit code, 2.
int RefuseOption(std::string_view option, std::ostream& errors);
// "glim2: unknown format vhd" (or that -f was given none) and the usage
// lines; returns the exit code, 2.
int RefuseFormat(std::string_view format, std::ostream& errors);
// "glim2 2.1", for --version.
void PrintVersion(std::ostream& out);
// The drive's sector count as the program holds it: the whole drive, cut only
// where a byte offset could no longer address it.
SectorNumber TotalSectorsOf(std::uint64_t sectorCount);

// How the full screen begins and ends (the terminal's alternate screen).
struct ScreenSession {
  std::function<void()> enter = [] {};
  std::function<void()> leave = [] {};
};

// Probe the drive, set the drive values and the shared records, read sector 0;
// an image served in a container format names it, and a drive that refuses
// every write says so, on the prompt row until the first key.
// 0 when the editor can run; else the exit code, its message written to out
// and what the drive's backend knows of the cause to errors.
int StartDrive(Program& program, std::ostream& out, std::ostream& errors = std::cerr);

// Everything after the drive is chosen: probe, prepare, read sector 0, run the
// main loop, print the usage. Returns the exit code: 0, 1 or 2; 1 also when
// the input ended (said on errors, without the usage).
int RunProgram(Program& program, std::ostream& out, const ScreenSession& session,
               std::ostream& errors = std::cerr);

}  // namespace glim2
