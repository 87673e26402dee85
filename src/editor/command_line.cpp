/*
 * Turns the argument list into a CommandLine in one pass from left to right. Options set fields as
 * they come, and the first argument that is no option goes to TakeDrive, which decides between a
 * number and a path. A usage or version request, an unknown option or an unknown format ends the
 * pass at once, so arguments after it are not looked at.
 */
#include "editor/command_line.h"

#include <filesystem>

#include "base/number_grammar.h"
#include "disk/image_references.h"
#include "editor/startup.h"
#include "lang/language_choice.h"

namespace glim2 {
namespace {

constexpr char kEndOfOptions[] = "--";

// A lone "-" or a dash before a digit, such as "-5", is no option and is taken as the drive
// argument.
bool IsOption(const std::string& argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  char next = argument[1];
  return next == '-' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

bool IsReadOnlyOption(const std::string& argument) { return argument == "-r" || argument == "--read-only"; }
// In glim2-undo "-f" means force instead; only "--format" is common to both programs.
bool IsFormatOption(const std::string& argument) { return argument == "-f" || argument == "--format"; }
constexpr std::string_view kFormatIs = "--format=";

void TakeDrive(CommandLine& line, const std::string& argument, const PathExists& exists) {
  std::int32_t number = 0;
  const bool isNumber = ParseTerm(argument, number);
  // A number wins over a file of the same name. Other text is a path if it has a slash, even when
  // nothing exists there, or if it exists.
  if (!isNumber && (argument.find('/') != std::string::npos || exists(argument))) {
    line.path = argument;
    return;
  }
  line.drive = ParseDriveArgument(argument);
  // Neither a number nor a path: the text is kept beside the drive ParseDriveArgument gave.
  if (!isNumber) line.notFound = argument;
}

}  // namespace

bool PathExistsOnDisk(const std::string& path) {
  std::error_code error;
  // With the error_code overload, a path that cannot be examined counts as missing instead of
  // throwing.
  return std::filesystem::exists(path, error);
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const PathExists& exists) {
  CommandLine line;
  bool driveSeen = false;
  bool optionsEnded = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (!optionsEnded && (IsFormatOption(argument) || argument.starts_with(kFormatIs))) {
      // The format is the next argument, whatever it looks like.
      std::string format;
      if (argument.starts_with(kFormatIs)) {
        format = argument.substr(kFormatIs.size());
      } else if (at + 1 < arguments.size()) {
        format = arguments[++at];
      }
      if (!ImageFormatKnown(format)) {
        line.action = CommandAction::kUnknownFormat;
        line.unknownOption = format;
        return line;
      }
      line.format = format;
    } else if (optionsEnded || !IsOption(argument)) {
      // Only the first such argument counts; later ones are ignored.
      if (driveSeen) continue;
      driveSeen = true;
      if (!optionsEnded && IsUsageRequest(argument)) {
        line.action = CommandAction::kUsage;
        return line;
      }
      TakeDrive(line, argument, exists);
    } else if (std::size_t start = at; std::optional<std::string> language = TakeLanguageOption(arguments, at)) {
      // main has taken the language from it; a value that names none is an
      // unknown option, as a misspelt one is.
      if (!LanguageNamed(*language)) {
        line.action = CommandAction::kUnknownOption;
        // at has moved past start when the value was an argument of its own, so both are reported.
        line.unknownOption = at > start ? argument + " " + *language : argument;
        return line;
      }
    } else if (argument == kEndOfOptions) {
      // From here every argument goes to the drive branch, so a file named "-r" can be opened.
      optionsEnded = true;
    } else if (IsReadOnlyOption(argument)) {
      line.readOnly = true;
    } else if (argument == "-h" || argument == "--help") {
      // After a drive argument, a help request is ignored, as is "--version" below.
      if (driveSeen) continue;
      line.action = CommandAction::kUsage;
      return line;
    } else if (argument == "--version") {
      if (driveSeen) continue;
      line.action = CommandAction::kVersion;
      return line;
    } else {
      line.action = CommandAction::kUnknownOption;
      line.unknownOption = argument;
      return line;
    }
  }
  return line;
}

}  // namespace glim2
