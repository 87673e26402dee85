// The command line: options, then the drive. The drive is a BIOS drive number
// as ever ("?" and "/?" ask for the usage), or the path of an image or device,
// which then stands for drive 80h.
//   -h, --help   the usage lines          --version   the version
//   -r, --read-only   open the drive read-only, wherever it stands
//   -f FORMAT, --format FORMAT   the image's format, taken without probing
//                (raw, qcow2, qcow, qed, vmdk, vhdx, vdi, vpc), wherever it stands
//   --lang en|ru   the language of the texts (main takes it), wherever it stands
//   --           the next argument is the drive, whatever it looks like
// An option is an argument of "-" and a letter, or of "--": "-1" and "-?" are
// drive numbers. Only the first argument that is no option names the drive;
// later ones are ignored, except -r, which never makes a drive writable by
// its place, -f, and an unknown option or format, which is refused wherever
// it stands: it may be a misspelt -r.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glim2 {

enum class CommandAction { kRun, kUsage, kVersion, kUnknownOption, kUnknownFormat };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  bool readOnly = false;
  std::uint8_t drive = 0x80;
  std::string path;  // non-empty: this file or device is the drive
  // The drive argument when it named nothing and was read as a number (00h).
  std::string notFound;
  std::string unknownOption;  // with kUnknownOption; with kUnknownFormat the format (empty: none given)
  std::string format;         // named with -f; empty: the image's header tells it
};

using PathExists = std::function<bool(const std::string&)>;
// Whether something (a file, a device, a folder) stands at the path.
bool PathExistsOnDisk(const std::string& path);

// A drive argument that is no valid number and contains "/" or names an
// existing path is a path; any other one goes by the number rules.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const PathExists& exists);

}  // namespace glim2
