#include "editor/tools/folder_search.h"

#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/program.h"
#include "editor/tools/folder_reading.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

// Folders nest no deeper than this on a sound volume; a deeper walk is a loop the numbers did not show.
constexpr std::size_t kMaxDepth = 256;

// Code page 866 in lower case: Latin letters, and the Cyrillic ones in their two blocks and Ё.
char LowerCp866(char c) {
  auto u = static_cast<std::uint8_t>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
  if (u >= 0x80 && u <= 0x8F) return static_cast<char>(u + 0x20);
  if (u >= 0x90 && u <= 0x9F) return static_cast<char>(u + 0x50);
  if (u == 0xF0) return static_cast<char>(0xF1);
  return c;
}

bool SameName(std::string_view a, std::string_view b, bool caseBlind) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (caseBlind ? LowerCp866(a[i]) != LowerCp866(b[i]) : a[i] != b[i]) return false;
  return true;
}

// The live entry of that name, else a deleted one.
const FolderEntry* Find(const FolderListing& listing, std::string_view name, bool caseBlind) {
  const FolderEntry* deleted = nullptr;
  for (const FolderEntry& e : listing.entries) {
    if (e.dots || !SameName(e.name, name, caseBlind)) continue;
    if (!e.deleted) return &e;
    if (!deleted) deleted = &e;
  }
  return deleted;
}

bool FolderKey(const FolderEntry& e, std::set<std::uint64_t>& seen) { return seen.insert(e.number).second; }

}  // namespace

bool CaseBlindNames(const Volume& volume) { return !volume.Is<ExtVolume>(); }

bool NameMatches(std::string_view pattern, std::string_view name, bool caseBlind) {
  // The greedy match with one step back to the last "*": linear in practice.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || SameName(pattern.substr(p, 1), name.substr(n, 1), caseBlind))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PathFound LookUpPath(Program& program, const Volume& volume, std::string_view path) {
  PathFound found;
  found.folders.push_back(RootFolderOf(volume));
  const bool caseBlind = CaseBlindNames(volume);
  std::vector<std::string> steps;
  std::string step;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!step.empty()) steps.push_back(step);
      step.clear();
    } else {
      step += c;
    }
  }
  if (!step.empty()) steps.push_back(step);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] == ".") continue;
    if (steps[i] == "..") {
      if (found.folders.size() > 1) found.folders.pop_back();
      continue;
    }
    FolderListing listing = ReadFolder(program, volume, found.folders.back());
    const FolderEntry* e = Find(listing, steps[i], caseBlind);
    if (!e) {
      found.missing = steps[i];
      return found;
    }
    if (e->Folder()) {
      found.folders.push_back(*e);
    } else if (i + 1 == steps.size()) {
      found.selected = e->hostName;
    } else {
      found.missing = steps[i + 1];
      return found;
    }
  }
  return found;
}

namespace {

// The folders from the one at the end of `from` down, each read once and the
// depth bounded; `visit` sees every entry with the folders that hold it and
// tells whether to stop; `progress` words the progress line. True when Esc
// stopped the walk.
template <class Visit, class Progress>
bool WalkFolders(Program& program, const Volume& volume, const std::vector<FolderEntry>& from, Visit visit,
                 Progress progress) {
  std::set<std::uint64_t> seen;
  FolderKey(from.back(), seen);
  std::vector<std::vector<FolderEntry>> pending = {from};
  std::uint64_t read = 0;
  bool stopped = false, done = false;
  while (!pending.empty() && !done) {
    std::vector<FolderEntry> folders = std::move(pending.back());
    pending.pop_back();
    FolderListing listing = ReadFolder(program, volume, folders.back());
    ShowPrompt(program.console, progress(++read) + " (Esc - прервать)"_dos);
    program.console.PresentThrottled();
    if (program.console.KeyPressedThrottled()) {
      KeyCode key = ReadKeyCode(program);
      if (key == kEsc || key == kEndOfInput) {
        stopped = true;
        break;
      }
    }
    for (const FolderEntry& e : listing.entries) {
      if (e.dots) continue;
      if (visit(folders, e)) {
        done = true;
        break;
      }
      // A deleted folder's clusters may hold anything now: its entries are not followed.
      if (e.Folder() && !e.deleted && folders.size() < kMaxDepth && FolderKey(e, seen)) {
        std::vector<FolderEntry> below = folders;
        below.push_back(e);
        pending.push_back(std::move(below));
      }
    }
  }
  ClearPromptLines(program.console);
  return stopped;
}

}  // namespace

NameSearch SearchNames(Program& program, const Volume& volume, const std::vector<FolderEntry>& from,
                       std::string_view pattern) {
  NameSearch search;
  const bool caseBlind = CaseBlindNames(volume);
  search.stopped = WalkFolders(
      program, volume, from,
      [&](const std::vector<FolderEntry>& folders, const FolderEntry& e) {
        if (NameMatches(pattern, e.name, caseBlind)) search.hits.push_back({folders, e});
        return false;
      },
      [&](std::uint64_t read) {
        search.foldersRead = read;
        return "Прочитано папок: "_dos + DecimalText(read) + ", найдено: "_dos + DecimalText(search.hits.size());
      });
  return search;
}

EntryFound FindEntry(Program& program, const Volume& volume, const std::function<bool(const FolderEntry&)>& match) {
  EntryFound found;
  found.stopped = WalkFolders(
      program, volume, {RootFolderOf(volume)},
      [&](const std::vector<FolderEntry>& folders, const FolderEntry& e) {
        if (!match(e)) return false;
        found.hit = NameHit{folders, e};
        return true;
      },
      [](std::uint64_t read) { return "Поиск папки: прочитано папок "_dos + DecimalText(read); });
  return found;
}

}  // namespace glim2
