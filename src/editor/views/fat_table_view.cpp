#include "editor/views/fat_table_view.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "disk/sector_peek.h"
#include "editor/sector_transfer.h"
#include "editor/views/drawn_volumes.h"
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

// The entries that begin in the current sector, with their values; the last
// FAT12 entry may need the next sector, which is read for it.
struct FatRows {
  FatSectorEntries entries;
  std::vector<std::optional<std::uint32_t>> values;
};

FatRows ReadRows(Program& program, const VolumeLayout& layout) {
  const std::int64_t s = program.viewer.currentSector;
  FatRows rows{EntriesBeginningIn(layout, s), {}};
  const std::uint8_t bits = FatEntryBits(layout);
  std::array<std::uint8_t, 2 * kSectorSize> bytes{};
  std::copy(program.sectorBuffer.begin(), program.sectorBuffer.end(), bytes.begin());
  const std::uint64_t last = rows.entries.first + rows.entries.count - 1;
  const bool straddles =
      rows.entries.count > 0 && (last * bits + bits - 1) / 8 >= rows.entries.byteBase + kSectorSize;
  const bool nextRead = straddles && PeekSectors(program.disk, program.drive.totalSectors, s + 1, 1, bytes.data() + kSectorSize) == kStatusOk;
  for (std::uint64_t cluster = rows.entries.first; cluster <= last && rows.entries.count > 0; ++cluster) {
    if (cluster == last && straddles && !nextRead)
      rows.values.push_back(std::nullopt);
    else
      rows.values.push_back(FatEntryValue(bytes, rows.entries.byteBase, cluster, bits));
  }
  return rows;
}

std::vector<std::string> FatLines(const Program& program, const VolumeLayout& layout, const FatRows& rows,
                                  int selected, int top) {
  std::vector<std::string> lines = {ViewTitle(program)};
  std::string rule = Cp866FromUtf8(kRule);
  rule.replace(1, KindName(layout).size(), KindName(layout));
  lines.push_back(rule);
  lines.push_back(Cp866FromUtf8(kColumns));
  const int count = static_cast<int>(rows.values.size());
  for (int row = top; row < count && row < top + kShownRows; ++row) {
    std::uint64_t cluster = rows.entries.first + static_cast<std::uint64_t>(row);
    const std::optional<std::uint32_t>& value = rows.values[static_cast<std::size_t>(row)];
    std::string valueText = value ? ValueText(*value, FatEntryBits(layout)) : "???";
    std::string meaning = value ? FatMeaningText(layout, cluster, *value) : "не прочитан"_dos;
    lines.push_back(std::string(" ") + (row == selected ? ">" : " ") +
                    RightAligned(DecimalText(cluster), 11) + "  " + valueText +
                    std::string(10 - valueText.size(), ' ') + meaning);
  }
  return lines;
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

void FatTableView(Program& program) {
  // The FAT of the volume that holds the sector, for the whole opening: the
  // view moves only inside that FAT area.
  const VolumeLayout layout = VolumeAt(program, program.viewer.currentSector).layout;
  if (!HasFatTable(layout) || !InFatArea(layout, program.viewer.currentSector)) return Bell(program);
  int selected = 0;  // index of the selected entry in the sector
  int top = 0;       // index of the first entry shown
  FatRows rows;
  SectorNumber rowsOf = -1;  // the sector `rows` were read for: moving the selection reads nothing
  auto rowCount = [&] { return static_cast<int>(rows.values.size()); };
  auto pageTo = [&](SectorNumber sector) {
    if (sector != program.viewer.currentSector) ReadSector(program, sector, true);
  };
  RunView(
      program,
      [&] {
        if (program.viewer.currentSector != rowsOf) {
          rows = ReadRows(program, layout);
          rowsOf = program.viewer.currentSector;
        }
        selected = std::clamp(selected, 0, std::max(rowCount() - 1, 0));
        // The list scrolls so that the selection stays in sight.
        top = std::clamp(top, std::max(selected - kShownRows + 1, 0), selected);
        return FatLines(program, layout, rows, selected, top);
      },
      [&](KeyCode key) {
        const std::int64_t s = program.viewer.currentSector;
        const int last = std::max(rowCount() - 1, 0);
        switch (key) {
          case kUp:
            selected = std::max(selected - 1, 0);
            return false;
          case kDown:
            selected = std::min(selected + 1, last);
            return false;
          case kPgUp:
            selected = std::max(selected - kShownRows, 0);
            top = std::max(top - kShownRows, 0);
            return false;
          case kPgDn:
            selected = std::min(selected + kShownRows, last);
            top = std::min(top + kShownRows, std::max(last - kShownRows + 1, 0));
            return false;
          case kHome:
            selected = 0;
            return false;
          case kEnd:
            selected = last;
            return false;
          case kCtrlPgUp:
          case kCtrlPgDn:
            // Paging stays in the view and in the FAT area.
            if (InFatArea(layout, key == kCtrlPgUp ? s - 1 : s + 1)) {
              pageTo(key == kCtrlPgUp ? s - 1 : s + 1);
              selected = top = 0;
            }
            return false;
          case kEnter:
            if (rowCount() == 0) return false;
            JumpToSector(
                program,
                ClusterFirstSector(layout, static_cast<std::uint32_t>(rows.entries.first +
                                                                      static_cast<std::uint64_t>(selected))));
            return true;
          case kCtrlEnter: {
            // Only a next-cluster value leads on, to its entry in the same copy of the FAT.
            if (rowCount() == 0) return false;
            const std::uint64_t cluster = rows.entries.first + static_cast<std::uint64_t>(selected);
            const std::optional<std::uint32_t> value = rows.values[static_cast<std::size_t>(selected)];
            if (!value || MeaningOf(layout, cluster, *value) != FatMeaning::kNext) {
              Bell(program);
              return false;
            }
            const std::uint32_t next = NextClusterOf(layout, *value);
            const std::uint64_t byte = std::uint64_t{next} * FatEntryBits(layout) / 8;
            const std::int64_t copyStart = FatCopyStart(layout, s);
            const std::int64_t target = copyStart + static_cast<std::int64_t>(byte / kSectorSize);
            if (target >= FatCopyEnd(layout, s)) {
              Bell(program);
              return false;
            }
            pageTo(target);
            selected = static_cast<int>(next - EntriesBeginningIn(layout, target).first);
            return false;
          }
          default:
            return false;
        }
      });
}

}  // namespace glim2
