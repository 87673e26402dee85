#include "editor/views/folder_view.h"

#include <algorithm>

#include "base/civil_date.h"
#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/tools/file_save.h"
#include "editor/tools/folder_place.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_save.h"
#include "editor/tools/folder_search.h"
#include "editor/views/analyse_step.h"
#include "editor/views/directory_view.h"
#include "editor/views/exfat_directory_view.h"
#include "editor/views/ext_walk.h"
#include "editor/views/list_selection.h"
#include "editor/views/ntfs_record_view.h"
#include "editor/views/owner_structure.h"
#include "editor/views/view_steps.h"
#include "editor/views/volume_list_view.h"
#include "editor/views/xfs_walk.h"
#include "fs/ntfs_folder.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

constexpr std::string_view kListTitle = " ──Имя───────────────────────────────Размер─Изменён──────────Тип──────Номер─";
constexpr int kLastListRow = 24;  // row 25 tells the selected name in full
constexpr std::size_t kNameWidth = 30;
constexpr int kLineWidth = kScreenColumns - 1;
// Tab steps through the orders.
enum Order : int { kAsStored, kByName, kBySize, kByDate, kOrders };
constexpr std::string_view kOrderNames[kOrders] = {"как хранятся", "по имени", "по размеру", "по дате"};

struct FolderScreen {
  Volume volume;
  std::vector<FolderEntry> path;    // the root first, the folder shown last
  std::vector<FolderEntry> stored;  // its rows as the folder keeps them, ".." first below the root
  std::vector<FolderEntry> rows;    // in the order chosen
  std::vector<std::string> problems;
  ListSelection selection{.keys = {.pages = true, .ends = true}};
  int order = kAsStored;
  // F7's hits, shown in place of the folder while `pattern` is not empty.
  std::vector<NameHit> hits;
  std::string pattern;
};

std::string TwoDigits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "DD.MM.YYYY HH:MM".
std::string DateText(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return "";
  std::int64_t days = *seconds >= 0 ? *seconds / 86400 : (*seconds - 86399) / 86400;
  std::int64_t rest = *seconds - days * 86400;
  CivilDate date = CivilFromDays(days);
  return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." + std::to_string(date.year) + " " +
         TwoDigits(rest / 3600) + ":" + TwoDigits(rest / 60 % 60);
}

std::string KindText(FolderEntryKind kind) {
  switch (kind) {
    case FolderEntryKind::kFolder:
      return "папка"_dos;
    case FolderEntryKind::kLink:
      return "ссылка"_dos;
    case FolderEntryKind::kFile:
      return "файл"_dos;
    case FolderEntryKind::kOther:
      break;
  }
  return "другой"_dos;
}

std::string PathText(const std::vector<FolderEntry>& path) {
  std::string text;
  for (std::size_t i = 1; i < path.size(); ++i) text += "/" + path[i].name;
  return text.empty() ? "/" : text;
}

std::string EntryRow(const FolderEntry& e, bool selected) {
  std::string name = e.name;
  if (name.size() > kNameWidth) name = name.substr(0, kNameWidth - 1) + "~";
  std::string row = std::string(" ") + (selected ? ">" : " ") + (e.deleted ? "*" : " ") +
                    LeftAligned(name, kNameWidth) + RightAligned(e.Folder() ? "" : ByteCountText(e.size, 10), 10) +
                    " " + LeftAligned(DateText(e.modified), 16) + " " + LeftAligned(KindText(e.kind), 6) +
                    RightAligned(DecimalText(e.number), 11);
  return row.substr(0, kLineWidth);
}

std::vector<std::string> HeadLines(const Program& program, const FolderScreen& s) {
  std::vector<std::string> lines = {
      ViewTitle(program),
      "         Том: "_dos + VolumeKindText(s.volume) + ", сектор "_dos +
          SectorHexIn(program.drive.totalSectors, s.volume.firstSector),
      "        Путь: "_dos + PathText(s.path).substr(0, kLineWidth - 14),
      s.pattern.empty()
          ? "     Порядок: "_dos + DosText(kOrderNames[s.order]) + ", файлов: "_dos + DecimalText(s.rows.size())
          : "       Поиск: \""_dos + s.pattern + "\", найдено: "_dos + DecimalText(s.hits.size())};
  for (const std::string& p : s.problems) lines.push_back(" " + p.substr(0, kLineWidth - 1));
  lines.push_back(DosText(kListTitle));
  return lines;
}

std::vector<std::string> FolderLines(const Program& program, const FolderScreen& s) {
  std::vector<std::string> lines = HeadLines(program, s);
  const ListSelection& list = s.selection;
  for (int i = list.top; i < list.End(); ++i)
    lines.push_back(EntryRow(s.rows[static_cast<std::size_t>(i)], i == list.selected));
  if (s.rows.empty()) return lines;
  while (static_cast<int>(lines.size()) < kLastListRow) lines.emplace_back();
  lines.push_back(
      ("  Имя: \""_dos + s.rows[static_cast<std::size_t>(list.selected)].name + "\"").substr(0, kLineWidth));
  return lines;
}

bool Before(const FolderEntry& a, const FolderEntry& b, int order) {
  if (a.dots != b.dots) return a.dots;
  switch (order) {
    case kByName:
      return a.hostName < b.hostName;
    case kBySize:
      return a.size > b.size;
    case kByDate:
      return a.modified.value_or(INT64_MIN) > b.modified.value_or(INT64_MIN);
    default:
      return false;
  }
}

void Arrange(const Program& program, FolderScreen& s, int selectedOf = -1) {
  std::string keep =
      selectedOf >= 0 && !s.rows.empty() ? s.rows[static_cast<std::size_t>(s.selection.selected)].hostName : "";
  s.rows = s.stored;
  if (s.order != kAsStored)
    std::stable_sort(s.rows.begin(), s.rows.end(),
                     [&](const FolderEntry& a, const FolderEntry& b) { return Before(a, b, s.order); });
  s.selection.Restart(static_cast<int>(s.rows.size()));
  s.selection.page = std::max(1, kLastListRow - 1 - static_cast<int>(HeadLines(program, s).size()));
  for (std::size_t i = 0; i < s.rows.size() && !keep.empty(); ++i)
    if (s.rows[i].hostName == keep) s.selection.Select(static_cast<int>(i));
}

// Reads the folder at the end of the path; `select` names the row to select.
void Load(Program& program, FolderScreen& s, const std::string& select = "") {
  FolderListing listing = ReadFolder(program, s.volume, s.path.back());
  s.problems = listing.problems;
  s.stored.clear();
  // "." stands for the folder shown, which F2 on it saves (on the root: the volume).
  FolderEntry self = s.path.back();
  self.name = self.hostName = ".";
  self.dots = true;
  self.deleted = false;
  s.stored.push_back(self);
  if (s.path.size() > 1) {
    FolderEntry up = s.path[s.path.size() - 2];
    up.name = up.hostName = "..";
    up.dots = true;
    up.deleted = false;
    s.stored.push_back(up);
  }
  for (FolderEntry& e : listing.entries)
    if (!e.dots) s.stored.push_back(std::move(e));
  Arrange(program, s);
  for (std::size_t i = 0; i < s.rows.size() && !select.empty(); ++i)
    if (s.rows[i].hostName == select) s.selection.Select(static_cast<int>(i));
}

// Shift-F5: the path typed from the root, its last folder opened with the file named selected.
void GoToPath(Program& program, FolderScreen& s) {
  std::optional<std::string> typed = ReadPromptLine(program.console, "Перейти на путь: "_dos);
  if (!typed || typed->empty()) return;
  PathFound found = LookUpPath(program, s.volume, *typed);
  if (!found.missing.empty()) {
    Bell(program);
    program.notice = "Нет такого пути: "_dos + found.missing;
    return;
  }
  s.pattern.clear();
  s.path = found.folders;
  Load(program, s, found.selected);
}

// F7: the hits of a name below the folder shown, each row named by its path.
void FindNames(Program& program, FolderScreen& s) {
  std::optional<std::string> typed = ReadPromptLine(program.console, "Найти файл: "_dos);
  if (!typed || typed->empty()) return;
  NameSearch search = SearchNames(program, s.volume, s.path, *typed);
  s.pattern = *typed;
  s.hits = std::move(search.hits);
  s.rows.clear();
  for (const NameHit& hit : s.hits) {
    FolderEntry row = hit.entry;
    std::string folder = PathText(hit.folders);
    row.name = (folder == "/" ? "" : folder) + "/" + row.name;
    s.rows.push_back(std::move(row));
  }
  s.selection.Restart(static_cast<int>(s.rows.size()));
  s.selection.page = std::max(1, kLastListRow - 1 - static_cast<int>(HeadLines(program, s).size()));
  if (search.stopped) program.notice = "Поиск прерван клавишей Esc"_dos;
}

// Enter on a hit: its folder, the hit selected.
void OpenHit(Program& program, FolderScreen& s) {
  const NameHit hit = s.hits[static_cast<std::size_t>(s.selection.selected)];
  s.pattern.clear();
  s.hits.clear();
  s.path = hit.folders;
  Load(program, s, hit.entry.hostName);
}

// F2: a file as F2 saves one; a folder with the tree below it ("." the one shown, ".." its parent).
void Save(Program& program, FolderScreen& s, FolderEntry e) {
  if (e.name == "..") e = s.path[s.path.size() - 2];
  if (e.name == ".") e = s.path.back();
  if (e.Folder()) {
    program.notice = SaveFolder(program, s.volume, e);
    return;
  }
  FileSource source = FileSourceOf(program, s.volume, e);
  if (!source.extents) {
    Bell(program);
    program.notice = source.refusal;
    return;
  }
  program.notice = SaveFile(program, SaveNameOfUtf8(e.hostName), *source.extents);
}

void GoUp(Program& program, FolderScreen& s) {
  if (s.path.size() <= 1) return Bell(program);
  std::string from = s.path.back().hostName;
  s.path.pop_back();
  Load(program, s, from);
}

// The structure view of a file's entry, record or inode; what it ends with
// is followed, then the folder view is drawn again.
void OpenStructure(Program& program, FolderScreen& s, const FolderEntry& e) {
  ViewEnd end = ViewEnd::kClosed;
  if (const auto* v = std::get_if<DrawnVolume>(&s.volume.geometry)) {
    if (e.entrySector < 0) return Bell(program);
    JumpToSector(program, e.entrySector);
    end = v->layout.kind == kExFat ? ExFatDirectoryView(program) : DirectoryView(program);
  } else if (std::get_if<NtfsGeometry>(&s.volume.geometry)) {
    auto walk = program.walks.ntfs.find(s.volume.firstSector);
    std::string problem;
    std::vector<SectorNumber> sectors;
    if (walk != program.walks.ntfs.end())
      sectors = MftRecordSectors(walk->second.place, walk->second.mft, e.number, problem);
    if (sectors.empty()) return Bell(program);
    JumpToSector(program, sectors.front());
    end = MftRecordView(program);
  } else if (const auto* x = std::get_if<ExtVolume>(&s.volume.geometry)) {
    end = ExtInodeView(program, *x, static_cast<std::uint32_t>(e.number));
  } else if (const auto* xfs = std::get_if<XfsVolume>(&s.volume.geometry)) {
    end = XfsInodeView(program, *xfs, e.number);
  }
  AnalyseAfter(program, end);
}

KeyOutcome FolderKey(Program& program, FolderScreen& s, KeyCode key) {
  if (s.selection.Move(key)) return kStaysOpen;
  if (key == kShiftF5) {
    GoToPath(program, s);
    return kStaysOpen;
  }
  if (key == kF7) {
    FindNames(program, s);
    return kStaysOpen;
  }
  if (!s.pattern.empty()) {
    // The hits: Enter opens one's folder; Backspace goes back to the folder searched.
    if (key == kEnter && !s.rows.empty()) OpenHit(program, s);
    if (key == kBackspace) {
      s.pattern.clear();
      Load(program, s);
    }
    return kStaysOpen;
  }
  if (key == kBackspace) {
    GoUp(program, s);
    return kStaysOpen;
  }
  if (key == kTab) {
    s.order = (s.order + 1) % kOrders;
    Arrange(program, s, 0);
    return kStaysOpen;
  }
  if (key == kF2 && !s.rows.empty()) {
    Save(program, s, s.rows[static_cast<std::size_t>(s.selection.selected)]);
    return kStaysOpen;
  }
  if (key != kEnter || s.rows.empty()) return kStaysOpen;
  const FolderEntry e = s.rows[static_cast<std::size_t>(s.selection.selected)];
  if (e.name == ".") return kStaysOpen;
  if (e.dots) {
    GoUp(program, s);
  } else if (e.Folder()) {
    s.path.push_back(e);
    Load(program, s);
  } else {
    OpenStructure(program, s, e);
  }
  return kStaysOpen;
}

// The volume that holds the current sector; none when no remembered one does.
const Volume* VolumeOfSector(const Program& program) {
  return VolumeHolding<DrawnVolume, NtfsGeometry, ExtVolume, XfsVolume>(program.volumes, program.viewer.currentSector);
}

// Where the view opens: right after Shift-F6 the owner's folder with the
// owner selected by its name; else the folder a view shows (or the one that
// holds the file it shows, selected by its number); on a FAT or exFAT
// directory sector, its folder; else the root.
struct StartPlace {
  FolderPlace place;
  std::string name;  // the owner's host name
};
StartPlace StartPlaceOf(Program& program, const Volume& volume) {
  StartPlace start;
  if (program.owner && program.owner->volume == volume.firstSector && !program.owner->path.empty()) {
    PathFound found = LookUpPath(program, volume, program.owner->path);
    if (!found.missing.empty()) return start;
    start.place.path = found.folders;
    start.name = found.selected;
    if (start.name.empty() && start.place.path.size() > 1) {
      start.name = start.place.path.back().hostName;
      start.place.path.pop_back();
    }
    return start;
  }
  std::optional<Program::ShownFile> shown = program.shown;
  if (!shown || shown->volume != volume.firstSector) shown = FolderSectorShown(program, volume);
  if (shown && shown->volume == volume.firstSector) start.place = FolderPlaceOf(program, volume, *shown);
  if (start.place.stopped) program.notice = "Поиск прерван клавишей Esc"_dos;
  return start;
}

// Selects the entry numbered `number`, a live one before a deleted one.
void SelectNumbered(FolderScreen& s, std::uint64_t number) {
  for (bool deleted : {false, true})
    for (std::size_t i = 0; i < s.rows.size(); ++i)
      if (!s.rows[i].dots && s.rows[i].deleted == deleted && s.rows[i].number == number) {
        s.selection.Select(static_cast<int>(i));
        return;
      }
}

ViewEnd RunFolderView(Program& program, const Volume& volume) {
  const SectorNumber from = program.viewer.currentSector;
  FolderScreen s;
  s.volume = volume;
  StartPlace start = StartPlaceOf(program, volume);
  program.owner.reset();
  s.path = start.place.path;
  if (s.path.empty()) s.path.push_back(RootFolderOf(volume));
  Load(program, s, start.place.path.empty() ? "" : start.name);
  if (start.place.selected && !start.place.path.empty()) SelectNumbered(s, *start.place.selected);
  for (;;) {
    DrawViewLines(program, FolderLines(program, s));
    if (!program.notice.empty()) ShowPrompt(program.console, program.notice);
    KeyCode key = ReadKeyCode(program);
    program.notice.clear();
    KeyOutcome end = key == kEsc || key == kEndOfInput ? ViewEnd::kClosed
                     : key == kF5                      ? AskSectorAndJump(program)
                                                       : FolderKey(program, s, key);
    if (!end) continue;
    if (*end == ViewEnd::kClosed && program.viewer.currentSector != from) JumpToSector(program, from);
    program.console.ClearScreen();
    return *end;
  }
}

// On a sector no remembered volume holds, the volumes of the drive are listed
// to choose one; with none to list, F6 does nothing, as other keys without a use here do.
std::optional<Volume> VolumeForF6(Program& program) {
  if (const Volume* volume = VolumeOfSector(program)) return *volume;
  return ChooseVolume(program);
}

// Right after Shift-F6 named a structure: its view, where one shows it; a
// file's owner is kept for the folder view.
std::optional<ViewEnd> StructureNamed(Program& program) {
  if (!program.owner) return std::nullopt;
  const Program::OwnerFile owner = *program.owner;
  std::optional<ViewEnd> end = OwnerStructureView(program, owner);
  if (end || owner.path.empty()) program.owner.reset();
  return end;
}

}  // namespace

void OpenFolderView(Program& program) {
  if (std::optional<ViewEnd> end = StructureNamed(program)) return AnalyseAfter(program, *end);
  std::optional<Volume> volume = VolumeForF6(program);
  if (!volume) return;
  AnalyseAfter(program, RunFolderView(program, *volume));
}

KeyOutcome FolderViewFromView(Program& program) {
  const SectorNumber from = program.viewer.currentSector;
  std::optional<ViewEnd> end = StructureNamed(program);
  if (end) {
    // Esc there comes back to the view F6 was pressed in.
    if (*end == ViewEnd::kClosed && program.viewer.currentSector != from) JumpToSector(program, from);
  } else {
    std::optional<Volume> volume = VolumeForF6(program);
    if (!volume) return kStaysOpen;
    end = RunFolderView(program, *volume);
  }
  return *end == ViewEnd::kJumped ? KeyOutcome(*end) : kStaysOpen;
}

}  // namespace glim2
