// F2 of the file views (FAT and exFAT directories, and any view that can name
// a file's extents): copies a file out of the volume to a host file. The name
// is asked with the file's own as default; NAME may not be the drive or one
// of its files, anything but a regular file, nor another user's in a shared folder. The
// bytes go to a NAME.part made new (NAME.1.part, ... past one that stands
// there), zeros left as holes, which is synced and then renamed to NAME, so a
// file named NAME is always whole. A save whose data exceeds the free space
// asks first; one that fills the disk removes its part. The drive is only
// read. The prompt row tells the progress, and Esc stops.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "editor/program.h"
#include "fs/file_extents.h"

namespace glim2 {

// A file's name twice: as the prompt shows it (code page 866) and as the host
// file is called when the prompt is answered with Enter (UTF-8), "/" and the
// control codes replaced by "_" in both.
struct SaveName {
  std::string shown;
  std::string host;
};
// A long name (UTF-16, as FAT and exFAT keep them): the host name holds every
// character of it, the shown one "?" where code page 866 lacks one.
SaveName SaveNameOfUtf16(std::span<const std::uint16_t> units);
// A name in code page 866 (a FAT short name).
SaveName SaveNameOfCp866(std::string_view name);
// A name as ext keeps it (UTF-8, or any bytes): the host name keeps the bytes.
SaveName SaveNameOfUtf8(std::string_view name);

// Asks for the name and saves. What came of it, code page 866, for the
// prompt row until the next key: empty when nothing was asked to be saved
// ("*", or the end of input).
std::string SaveFile(Program& program, const SaveName& name, ExtentSource& extents);

// The same save to `host` (UTF-8), shown as `shown`, without the question of
// the name: for the files of a folder saved whole. `progress`, where given,
// makes the progress line from the bytes of this file written so far.
using SaveProgress = std::function<std::string(std::uint64_t written)>;
struct SaveOutcome {
  std::string said;      // code page 866, for the prompt row or the list of files not saved
  bool whole = false;    // the file stands whole under its name
  bool escaped = false;  // Esc stopped it
};
SaveOutcome SaveFileTo(Program& program, const std::string& shown, const std::string& host, ExtentSource& extents,
                       const SaveProgress& progress = {});

}  // namespace glim2
