/*
 * Saves a tree in two passes that share the flat list `items`. Walk reads the folders depth first,
 * settles a host path for what it takes and sums up the totals for the progress line; SaveFolder
 * then goes through the list, making folders and links at once and handing files to SaveFileTo.
 * The renames of written files are put off in batches: `deferred` and `waiting` fill side by side
 * until finish() settles both and counts the files. Esc in either pass sets `stopped`, which ends
 * the second pass. Folder times come last, in reverse order.
 */
#include "editor/tools/folder_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/program.h"
#include "editor/tools/file_save.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/sector_files.h"
#include "fs/extent_bytes.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// Deeper than any sound tree; a damaged one that nests on stops here.
constexpr std::size_t kMaxDepth = 64;
constexpr std::uint64_t kLinkTargetLimit = 4096;
constexpr std::string_view kEscStops = " (Esc - прервать)";

struct TreeItem {
  std::string host;   // the path made for it (UTF-8)
  std::string shown;  // the same as the screen shows it (code page 866)
  FolderEntry entry;
};

// One host folder's names: a second "a.txt" becomes "a (2).txt". `fresh`:
// the folder is made by this save, so no name but those taken stands there.
std::string Apart(std::set<std::string>& taken, const std::string& folder, const std::string& name, bool fresh) {
  std::size_t dot = name.rfind('.');
  // A leading dot does not start an extension, so the number goes to the end: ".profile" becomes
  // ".profile (2)", while "a.tar.gz" becomes "a.tar (2).gz".
  if (dot == 0 || dot == std::string::npos) dot = name.size();
  std::string candidate = name;
  struct stat seen {};
  // A candidate is built from the original name on every turn, so the third "a.txt" is "a (3).txt"
  // and not "a (2) (3).txt". lstat counts a dangling link as a name in use, where stat would
  // report nothing there.
  for (int n = 2;
       !taken.insert(candidate).second || (!fresh && ::lstat((folder + "/" + candidate).c_str(), &seen) == 0); ++n)
    candidate = name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
  return candidate;
}

struct FolderSave {
  Program& program;
  const Volume& volume;
  bool withDeleted = false;
  std::vector<TreeItem> items;  // folders before what they hold
  // Numbers of the folders already reached, across the whole tree and not per host folder.
  std::set<std::uint64_t> seen;
  std::uint64_t foldersRead = 0;
  std::uint64_t totalBytes = 0, totalFiles = 0;
  bool stopped = false;
  bool fresh = false;  // the host folder was made new: nothing stands in it but what this save makes

  bool EscPressed() {
    program.console.PresentThrottled();
    if (!program.console.KeyPressedThrottled()) return false;
    KeyCode key = ReadKeyCode(program);
    return key == kEsc || key == kEndOfInput;
  }

  // The tree below `folder` (whose host path and shown path are given), depth first.
  void Walk(const FolderEntry& folder, const std::string& host, const std::string& shown, std::size_t depth) {
    if (stopped) return;
    FolderListing listing = ReadFolder(program, volume, folder);
    ++foldersRead;
    ShowPrompt(program.console, "Прочитано папок: "_dos + DecimalText(foldersRead) + DosText(kEscStops));
    // Looked at once per folder read. The items gathered so far stay in the list, but SaveFolder
    // leaves its loop before the first of them.
    if (EscPressed()) {
      stopped = true;
      return;
    }
    std::set<std::string> taken;
    for (const FolderEntry& e : listing.entries) {
      // Following "." or ".." would lead the walk back to this folder or above it.
      if (e.dots || (e.deleted && !withDeleted)) continue;
      SaveName name = SaveNameOfUtf8(e.hostName);
      std::string last = Apart(taken, host, name.host, fresh);
      TreeItem item{host + "/" + last, shown + "/" + name.shown, e};
      if (!e.Folder()) {
        ++totalFiles;
        totalBytes += e.size;
        items.push_back(std::move(item));
        continue;
      }
      // A folder reached twice (a loop on a damaged volume) is saved where it was reached first.
      if (depth + 1 >= kMaxDepth || !seen.insert(e.number).second) continue;
      // Copied, where a file's item is moved: the call below still needs `item.host` and
      // `item.shown`. A folder refused for its depth was not put in `seen`, because the depth is
      // tested first, so a shorter way to it can still save it.
      items.push_back(item);
      Walk(e, item.host, item.shown, depth + 1);
    }
  }
};

void SetTimes(const std::string& host, const FolderEntry& e) {
  if (!e.modified) return;
  // A missing access time takes the modification time. The flag in the call below sets the times
  // of a link itself and not of what it points to.
  timespec times[2] = {{e.accessed.value_or(*e.modified), 0}, {*e.modified, 0}};
  ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::string Utf8Line(const std::string& host, const std::string& cp866) {
  return host + ": " + StreamUtf8FromCp866(cp866);
}

}  // namespace

std::string SaveFolder(Program& program, const Volume& volume, const FolderEntry& folder) {
  SaveName name = SaveNameOfUtf8(folder.hostName == "/" ? VolumeKindText(volume) : folder.hostName);
  std::optional<std::string> line = ReadPromptLine(program.console, "Сохранить папку в ["_dos + name.shown + "]: ");
  if (!line || *line == "*") return {};
  const std::string shown = line->empty() ? name.shown : *line;
  // What was typed is code page 866 and the host wants UTF-8. It is taken as a path as it stands,
  // without the name rules that gave the suggested `name.host`.
  const std::string host = line->empty() ? name.host : StreamUtf8FromCp866(*line);
  struct stat seen {};
  bool fresh = false;
  // lstat does not follow links, so a link to a folder is refused here as not a folder.
  if (::lstat(host.c_str(), &seen) == 0) {
    if (!S_ISDIR(seen.st_mode)) {
      Bell(program);
      return shown + ": не папка"_dos;
    }
    // `fresh` stays false after a yes, so Apart also looks at the disk and what is saved gets
    // names beside those already in the folder.
    if (!ReplaceAnswered(program, shown)) return {};
  } else if (::mkdir(host.c_str(), 0777) != 0) {
    Bell(program);
    return shown + ": не создаётся"_dos;
  } else {
    fresh = true;
  }
  FolderSave save{program, volume, false, {}, {}};
  save.fresh = fresh;
  save.withDeleted = AnsweredWith(program.console, "Сохранить и удалённые файлы? [N]: "_dos, 'Y');
  // Marked before the walk, so a loop leading back to the chosen folder does not save it inside
  // itself.
  save.seen.insert(folder.number);
  save.Walk(folder, host, shown, 0);

  // `done` counts files tried and `given` the bytes of those written whole, both for the progress
  // line; `files` and `bytes` go into the closing message and grow for a regular file once its
  // rename has succeeded.
  std::uint64_t files = 0, folders = 0, bytes = 0, done = 0, given = 0;
  std::vector<std::string> errors;
  // The files written and waiting for the batch's sync before their names are given.
  DeferredRenames deferred;
  // Points into `save.items`, which must not grow from here on. The order must stay that of
  // `deferred`, since finish() matches failures to files by index.
  std::vector<const TreeItem*> waiting;
  // The host folder of the files saved last, found once for all of them.
  NamePlace held;
  std::string heldFolder;
  // Depth-first order keeps most neighbours in one folder, but coming back from a subfolder looks
  // the parent up again: files a/x, a/b/y, a/z take three lookups. A failed lookup is remembered
  // too, as `heldFolder` is already set, and is not tried again for the next file there.
  auto folderOf = [&](const std::string& file) -> const NamePlace* {
    std::string parent = file.substr(0, file.rfind('/'));
    if (parent != heldFolder) {
      heldFolder = parent;
      held = NamePlace{};
      FileRefusal refusal = FileRefusal::kNone;
      if (!FindNamePlace(parent + "/.", held, refusal)) held = NamePlace{};
    }
    return held.folder >= 0 ? &held : nullptr;
  };
  auto finish = [&] {
    std::vector<std::string> failures = FinishRenames(deferred);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      // An empty string means that the file got its name.
      if (!failures[i].empty()) {
        errors.push_back(Utf8Line(waiting[i]->host, failures[i]));
        continue;
      }
      bytes += waiting[i]->entry.size;
      ++files;
    }
    waiting.clear();
  };
  FileSourcePass sources(program, volume);
  for (const TreeItem& item : save.items) {
    if (save.stopped) break;
    const FolderEntry& e = item.entry;
    if (e.Folder()) {
      if (::mkdir(item.host.c_str(), 0777) == 0 || errno == EEXIST)
        ++folders;
      else
        errors.push_back(Utf8Line(item.host, "папка не создаётся"_dos));
      continue;
    }
    ++done;
    FileSource source = sources.Of(e);
    if (!source.extents) {
      errors.push_back(Utf8Line(item.host, source.refusal));
      continue;
    }
    // The file's content is the link's target here. No rename is pending for a link, so its times
    // and its count are settled at once.
    if (e.kind == FolderEntryKind::kLink && volume.Is<ExtVolume>()) {
      ExtentBytes target = ReadExtentBytes(program.disk, *source.extents, kLinkTargetLimit);
      std::string text(target.bytes.begin(), target.bytes.end());
      if (target.readFailed || ::symlink(text.c_str(), item.host.c_str()) != 0) {
        errors.push_back(Utf8Line(item.host, "ссылка не создаётся"_dos));
        continue;
      }
      SetTimes(item.host, e);
      ++files;
      continue;
    }
    // Bytes of the files before this one: with 1000 given and 200 of this file written, the line
    // shows 1200.
    const std::uint64_t before = given;
    const timespec times[2] = {{e.accessed.value_or(e.modified.value_or(0)), 0}, {e.modified.value_or(0), 0}};
    SaveOutcome outcome = SaveFileTo(
        program, item.shown, item.host, *source.extents,
        [&](std::uint64_t written) {
          return "Файлов: "_dos + DecimalText(done) + " из "_dos + DecimalText(save.totalFiles) + ", байт: "_dos +
                 DecimalText(before + written) + " из "_dos + DecimalText(save.totalBytes);
        },
        &deferred, folderOf(item.host), e.modified ? times : nullptr, save.fresh);
    // This file does not join `waiting`, but those written whole before it still get their names
    // from finish() after the loop.
    if (outcome.escaped) {
      save.stopped = true;
      break;
    }
    if (!outcome.whole) {
      errors.push_back(Utf8Line(item.host, outcome.said));
      continue;
    }
    given += e.size;
    waiting.push_back(&item);
    if (deferred.Full()) finish();
  }
  // Settles the last, partly filled batch, also after Esc. It must come before the folder times,
  // because a rename changes the modification time of the folder it happens in.
  finish();
  // A folder's times last, once what it holds no longer changes them.
  for (auto it = save.items.rbegin(); it != save.items.rend(); ++it)
    if (it->entry.Folder()) SetTimes(it->host, it->entry);
  // The chosen folder is not among `save.items`, so the loop above has not reached it.
  if (folder.hostName != "/") SetTimes(host, folder);
  ClearPromptLines(program.console);

  std::string said = "Сохранено файлов: "_dos + DecimalText(files) + ", папок: "_dos + DecimalText(folders) +
                     ", байт: "_dos + DecimalText(bytes);
  if (!errors.empty()) {
    // Stands beside the saved folder, not in it, and replaces the list of an earlier save.
    std::ofstream list(host + ".errors", std::ios::trunc);
    for (const std::string& error : errors) list << error << "\n";
    said += "; не сохранено: "_dos + DecimalText(errors.size());
    Bell(program);
  }
  if (save.stopped) said += "; прервано клавишей Esc"_dos;
  return said;
}

}  // namespace glim2
