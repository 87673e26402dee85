#include "editor/views/fat_table_view.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/fat_entries.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "──────────────────────────F─A─T─────────────────────────";
constexpr std::string_view kColumns = "      Кластер  Значение  Означает";
constexpr int kShownRows = 20;  // rows 4 to 23, clear of the prompt lines

std::string_view KindName(const VolumeLayout& layout) {
  if (layout.kind == kExFat) return "exFAT";
  if (layout.kind == kFat32) return "FAT32";
  return layout.fat12 ? "FAT12" : "FAT16";
}

bool HasFatTable(const VolumeLayout& layout) {
  return layout.Valid() && (layout.kind == kFat1216 || layout.kind == kFat32 || layout.kind == kExFat);
}

bool InFatArea(const VolumeLayout& layout, std::int64_t sector) {
  return sector >= layout.fatStart && sector < layout.fatEnd;
}

// The hex digits of an entry: 3 for FAT12, 4 for FAT16, 8 for 32-bit entries.
std::string ValueText(std::uint32_t value, std::uint8_t bits) {
  if (bits == 32) return HexLong(value);
  std::string word = HexWord(static_cast<std::uint16_t>(value));
  return bits == 12 ? word.substr(1) : word;
}

// The FAT of the volume that holds the sector the view opened on, for the
// whole opening (the view moves only inside that FAT area), and the entries
// of the sector shown.
struct FatScreen {
  const VolumeLayout layout;
  FatSectorRows rows;
  SectorNumber rowsOf = -1;  // the sector `rows` were read for
  ListSelection selection{.page = kShownRows, .keys = {.pages = true, .pageScrolls = true, .ends = true}};

  std::uint64_t SelectedCluster() const { return rows.entries.first + static_cast<std::uint64_t>(selection.selected); }
};

// Reads the rows again when the sector shown is another than theirs (moving
// the selection reads nothing).
void ReadRows(Program& program, FatScreen& s) {
  if (program.viewer.currentSector == s.rowsOf) return;
  s.rows = ReadFatSectorRows(program.disk, program.drive.totalSectors, s.layout, program.viewer.currentSector,
                             program.sectorBuffer);
  s.rowsOf = program.viewer.currentSector;
  s.selection.count = static_cast<int>(s.rows.values.size());
}

// The sector shown becomes `sector`, read inside the view.
void PageTo(Program& program, FatScreen& s, SectorNumber sector) {
  if (sector != program.viewer.currentSector) ReadSector(program, sector, true);
  ReadRows(program, s);
}

std::string EntryRow(const FatScreen& s, int row) {
  const std::uint64_t cluster = s.rows.entries.first + static_cast<std::uint64_t>(row);
  const std::optional<std::uint32_t>& value = s.rows.values[static_cast<std::size_t>(row)];
  std::string valueText = value ? ValueText(*value, FatEntryBits(s.layout)) : "???";
  std::string meaning = value ? FatMeaningText(s.layout, cluster, *value) : "не прочитан"_dos;
  return std::string(" ") + (row == s.selection.selected ? ">" : " ") + RightAligned(DecimalText(cluster), 11) + "  " +
         valueText + std::string(10 - valueText.size(), ' ') + meaning;
}

std::vector<std::string> FatLines(const Program& program, const FatScreen& s) {
  std::vector<std::string> lines = {ViewTitle(program)};
  std::string rule = DosText(kRule);
  rule.replace(1, KindName(s.layout).size(), KindName(s.layout));
  lines.push_back(rule);
  lines.push_back(DosText(kColumns));
  for (int row = s.selection.top; row < s.selection.End(); ++row) lines.push_back(EntryRow(s, row));
  return lines;
}

// Ctrl-PgUp and Ctrl-PgDn: the neighbouring sector, inside the FAT area.
void PageWithinFat(Program& program, FatScreen& s, KeyCode key) {
  const SectorNumber next = program.viewer.currentSector + (key == kCtrlPgUp ? -1 : 1);
  if (!InFatArea(s.layout, next)) return;
  PageTo(program, s, next);
  s.selection.Restart(s.selection.count);
}

// Ctrl-Enter: only a next-cluster value leads on, to its entry in the same
// copy of the FAT; any other rings the bell.
void FollowChain(Program& program, FatScreen& s) {
  const std::uint64_t cluster = s.SelectedCluster();
  const std::optional<std::uint32_t> value = s.rows.values[static_cast<std::size_t>(s.selection.selected)];
  if (!value || MeaningOf(s.layout, cluster, *value) != FatMeaning::kNext) return Bell(program);
  const std::uint32_t next = NextClusterOf(s.layout, *value);
  // FatEntryOf places the entry in the first FAT; the copy shown lies as far on.
  const std::int64_t shown = program.viewer.currentSector;
  const std::int64_t target = FatEntryOf(s.layout, next).sector + (FatCopyStart(s.layout, shown) - s.layout.fatStart);
  if (target >= FatCopyEnd(s.layout, shown)) return Bell(program);
  PageTo(program, s, target);
  s.selection.Select(static_cast<int>(next - EntriesBeginningIn(s.layout, target).first));
}

KeyOutcome ActOnKey(Program& program, FatScreen& s, KeyCode key) {
  if (s.selection.Move(key)) return kStaysOpen;
  if (key == kCtrlPgUp || key == kCtrlPgDn) {
    PageWithinFat(program, s, key);
  } else if (s.selection.count > 0 && key == kEnter) {
    return JumpToSector(program, ClusterFirstSector(s.layout, static_cast<std::uint32_t>(s.SelectedCluster())));
  } else if (s.selection.count > 0 && key == kCtrlEnter) {
    FollowChain(program, s);
  }
  return kStaysOpen;
}

}  // namespace

std::string FatMeaningText(const VolumeLayout& layout, std::uint64_t cluster, std::uint32_t value) {
  switch (MeaningOf(layout, cluster, value)) {
    case FatMeaning::kFree:
      return "свободен"_dos;
    case FatMeaning::kNotInChain:
      return "не в цепочке"_dos;
    case FatMeaning::kNext:
      return "следующий "_dos + DecimalText(NextClusterOf(layout, value));
    case FatMeaning::kEndOfChain:
      return "конец цепочки"_dos;
    case FatMeaning::kBad:
      return "сбойный"_dos;
    case FatMeaning::kReserved:
      return "зарезервирован"_dos;
    case FatMeaning::kOutside:
      return "вне тома: "_dos + DecimalText(NextClusterOf(layout, value));
  }
  return {};
}

ViewEnd FatTableView(Program& program) {
  FatScreen screen{VolumeAt(program, program.viewer.currentSector).layout, {}};
  if (!HasFatTable(screen.layout) || !InFatArea(screen.layout, program.viewer.currentSector)) {
    Bell(program);
    return ViewEnd::kClosed;
  }
  ReadRows(program, screen);
  // The entry under the cursor, so that the entry Ctrl-F5 reached is the one selected.
  screen.selection.Select(
      static_cast<int>(EntryAtOrBefore(screen.layout, screen.rows.entries, program.viewer.cursorOffset)));
  return RunView(
      program, [&] { return FatLines(program, screen); }, [&](KeyCode key) { return ActOnKey(program, screen, key); });
}

}  // namespace glim2
