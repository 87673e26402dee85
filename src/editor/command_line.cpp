#include "editor/command_line.h"

#include <filesystem>

#include "base/number_grammar.h"
#include "editor/startup.h"

namespace glim2 {

bool PathExistsOnDisk(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const PathExists& exists) {
  CommandLine line;
  bool driveSeen = false;
  for (const std::string& argument : arguments) {
    if (argument == "-r") {
      line.readOnly = true;
    } else if (driveSeen) {
      continue;
    } else if (argument == "-h" || argument == "--help") {
      line.action = CommandAction::kUsage;
      return line;
    } else if (argument == "--version") {
      line.action = CommandAction::kVersion;
      return line;
    } else {
      driveSeen = true;
      if (IsUsageRequest(argument)) {
        line.action = CommandAction::kUsage;
        return line;
      }
      std::int32_t number = 0;
      if (!ParseTerm(argument, number) && (argument.find('/') != std::string::npos || exists(argument)))
        line.path = argument;
      else
        line.drive = ParseDriveArgument(argument);
    }
  }
  return line;
}

}  // namespace glim2
