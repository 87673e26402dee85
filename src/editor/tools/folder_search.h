// Finding files by name in a volume's folders: a path from the root looked up
// a step at a time, and a name with "*" and "?" looked for in a folder and
// every folder below it, deleted entries included (folders reached twice are
// read once, the depth bounded). Names compare without regard to case where
// the file system does (FAT, exFAT, NTFS), exactly on ext.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/volume_registry.h"
#include "fs/folder_entry.h"

namespace glim2 {

struct Program;

// Whether names of `volume` compare without regard to case.
bool CaseBlindNames(const Volume& volume);
// `name` (code page 866) matches `pattern`: "*" any run of characters, "?" one.
bool NameMatches(std::string_view pattern, std::string_view name, bool caseBlind);

// The folders of a path from the root (the root first) and the name of the
// file it ends with ("" when it ends with a folder); or, in `missing`, the
// first step that was not found.
struct PathFound {
  std::vector<FolderEntry> folders;
  std::string selected;
  std::string missing;  // code page 866; empty when the whole path was found
};
PathFound LookUpPath(Program& program, const Volume& volume, std::string_view path);

struct NameHit {
  std::vector<FolderEntry> folders;  // the root first, the folder that holds the hit last
  FolderEntry entry;
};
struct NameSearch {
  std::vector<NameHit> hits;
  std::uint64_t foldersRead = 0;
  bool stopped = false;  // Esc
};
// From the folder at the end of `from` down; the progress line counts the folders read.
NameSearch SearchNames(Program& program, const Volume& volume, const std::vector<FolderEntry>& from,
                       std::string_view pattern);

// The first entry from the root down (deleted ones included, "." and ".."
// not) that `match` takes, with the folders that hold it; the progress line
// counts the folders read, Esc stops.
struct EntryFound {
  std::optional<NameHit> hit;
  bool stopped = false;  // Esc
};
EntryFound FindEntry(Program& program, const Volume& volume, const std::function<bool(const FolderEntry&)>& match);

}  // namespace glim2
