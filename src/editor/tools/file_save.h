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
#include <time.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/regular_file.h"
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
// A folder's save syncs its files a batch at a time rather than each on its
// own: each part is written whole, then one sync of the file system for the
// batch, and only then is each part renamed to its name, so that a name still
// never stands for less than the whole file.
struct DeferredRename {
  int folder = -1;  // one of DeferredRenames::folders
  std::string part, last;
  bool exists = false;           // the user agreed to replace what stands at `last`
  std::string shown, partShown;  // code page 866, for what is said of it
};
struct DeferredRenames {
  DeferredRenames() = default;
  DeferredRenames(const DeferredRenames&) = delete;
  DeferredRenames& operator=(const DeferredRenames&) = delete;
  ~DeferredRenames();
  std::vector<DeferredRename> items;
  std::vector<int> folders;                     // held open from the write to the rename
  std::uint64_t lastDevice = 0, lastInode = 0;  // which folder folders.back() is
  std::uint64_t bytes = 0;

  // False when the folder cannot be held (the part stays as it is).
  bool Add(int folder, DeferredRename item, std::uint64_t written);
  // Time for FinishRenames.
  bool Full() const;
};

// With `deferred`, the file is written and left as its part, its rename
// queued there; the outcome says the file whole if the rename then succeeds.
// `in`: the folder of `host` as FindNamePlace found it, for a folder's files
// made one after another in it. `times`, where given: the access and change
// times the file is given (futimens) before it is closed. `fresh`: `in` was
// made by this save and no other name of it is `host`'s, so it is not looked
// up first.
SaveOutcome SaveFileTo(Program& program, const std::string& shown, const std::string& host, ExtentSource& extents,
                       const SaveProgress& progress = {}, DeferredRenames* deferred = nullptr,
                       const NamePlace* in = nullptr, const timespec* times = nullptr, bool fresh = false);
// Syncs the parts queued and renames each; per item, in order, why it was
// not renamed (code page 866), empty where it was.
std::vector<std::string> FinishRenames(DeferredRenames& deferred);

}  // namespace glim2
