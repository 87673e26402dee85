#include "editor/views/exfat_directory_view.h"

#include <cstdio>
#include <string_view>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/tools/cluster_navigation.h"
#include "editor/views/directory_view.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/view_steps.h"
#include "fs/exfat_fields.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е───exFAT──────────────";
// Columns: mark, deleted mark, name (4-26), attributes (27-34), size (35-45),
// first cluster (46-56), NoFatChain "+" (59), date and time of the last change (61-79).
constexpr std::string_view kColumns = "   Имя                    Атрибуты     Размер    Кластер БЦ Изменён";
constexpr std::size_t kNameColumns = 20;

std::uint8_t TypeAt(const Sector& s, int entry) { return s[exfat::kEntrySize * entry]; }

Field InEntry(int entry, Field field) { return Within(exfat::kEntrySize * entry, field); }

std::vector<std::uint16_t> Utf16Units(const Sector& s, Field field) {
  std::vector<std::uint16_t> units;
  for (int i = 0; i + 1 < field.width; i += 2)
    units.push_back(static_cast<std::uint16_t>(ReadLe(s, field.offset + i, 2)));
  return units;
}

// The name without the padding of its last name entry.
std::string NameOf(std::vector<std::uint16_t> units, std::optional<std::uint8_t> length) {
  std::size_t keep = units.size();
  if (length) {
    keep = std::min<std::size_t>(keep, *length);
  } else {
    for (std::size_t i = 0; i < units.size(); ++i)
      if (units[i] == 0) {
        keep = i;
        break;
      }
  }
  units.resize(keep);
  return Cp866FromUtf16(units);
}

std::string SpecialName(std::uint8_t type, const Sector& s, int entry) {
  switch (type | exfat::kInUse) {
    case exfat::kAllocationBitmap:
      return "Битовая карта"_dos;
    case exfat::kUpcaseTable:
      return "Таблица регистра"_dos;
    case exfat::kVolumeLabel: {
      std::vector<std::uint16_t> units = Utf16Units(s, InEntry(entry, exfat::kVolumeLabelText));
      std::uint32_t count = ReadLe(s, InEntry(entry, exfat::kCharacterCount));
      return "Метка: "_dos + NameOf(units, static_cast<std::uint8_t>(std::min<std::uint32_t>(count, 11)));
    }
    default:
      return "Тип "_dos + HexByte(type) + "h";
  }
}

// The fields a secondary entry adds to its set.
void TakeSecondary(ExFatDirectoryRow& row, std::vector<std::uint16_t>& name,
                   std::optional<std::uint8_t>& nameLength, const Sector& s, int entry) {
  std::uint8_t type = TypeAt(s, entry) | exfat::kInUse;
  if (type == exfat::kStreamExtension) {
    row.file = true;
    row.noFatChain = (ReadLe(s, InEntry(entry, exfat::kGeneralSecondaryFlags)) & exfat::kNoFatChain) != 0;
    nameLength = static_cast<std::uint8_t>(ReadLe(s, InEntry(entry, exfat::kNameLength)));
    row.firstCluster = ReadLe(s, InEntry(entry, exfat::kFirstCluster));
    row.dataLength = ReadLe64(s, InEntry(entry, exfat::kDataLength));
  } else if (type == exfat::kFileName) {
    row.file = true;
    std::vector<std::uint16_t> part = Utf16Units(s, InEntry(entry, exfat::kFileNamePart));
    name.insert(name.end(), part.begin(), part.end());
  }
}

bool IsSecondary(std::uint8_t type) { return (type & exfat::kSecondary) != 0; }

std::string RowText(const ExFatDirectoryRow& row, bool selected) {
  std::string name = row.name;
  if (name.size() > kNameColumns) name = name.substr(0, kNameColumns - 1) + "~";
  std::string text = std::string(" ") + (selected ? ">" : " ") + (row.deleted ? "*" : " ");
  text += LeftAligned(row.file ? "\"" + name + "\"" : "<" + name + ">", kNameColumns + 3);
  text += row.attributes ? AttributeText(static_cast<std::uint8_t>(*row.attributes)) : std::string(8, ' ');
  text += RightAligned(row.dataLength ? DecimalText(*row.dataLength) : "", 11);
  text += RightAligned(row.firstCluster ? DecimalText(*row.firstCluster) : "", 11);
  text += row.noFatChain ? (*row.noFatChain ? "  +" : "  -") : "   ";
  if (row.modified) text += " " + ExFatTimestampText(*row.modified, row.modified10ms);
  return text.substr(0, kScreenColumns - 1);
}

}  // namespace

std::string Cp866FromUtf16(const std::vector<std::uint16_t>& units) {
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::optional<std::uint8_t> code = units[i] >= 0x20 ? Cp866FromUtf16At(units, i) : std::nullopt;
    // The picture glyphs map back to control codes, which the console would obey.
    bool control = code && IsConsoleControl(*code);
    text += code && !control ? static_cast<char>(*code) : '?';
  }
  return text;
}

std::string ExFatTimestampText(std::uint32_t t, std::uint8_t tenMs) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", t >> 16 & 31, t >> 21 & 15,
                1980 + (t >> 25), t >> 11 & 31, t >> 5 & 63, (t & 31) * 2 + tenMs / 100);
  return text;
}

std::vector<ExFatDirectoryRow> ExFatDirectoryRows(const Sector& s) {
  std::vector<ExFatDirectoryRow> rows;
  constexpr int kEntries = kSectorSize / exfat::kEntrySize;
  for (int entry = 0; entry < kEntries;) {
    const std::uint8_t type = TypeAt(s, entry);
    if (type == exfat::kEndOfDirectory) break;
    ExFatDirectoryRow row;
    row.deleted = (type & exfat::kInUse) == 0;
    std::vector<std::uint16_t> name;
    std::optional<std::uint8_t> nameLength;
    // A primary entry opens a set of its own secondaries; secondaries at the
    // start of the sector are the rest of a set begun before it.
    int secondaries = kEntries;
    if (!IsSecondary(type)) {
      const std::uint8_t inUse = type | exfat::kInUse;
      if (inUse == exfat::kFile) {
        row.file = true;
        row.attributes = static_cast<std::uint16_t>(ReadLe(s, InEntry(entry, exfat::kFileAttributes)));
        row.modified = ReadLe(s, InEntry(entry, exfat::kLastModifiedTimestamp));
        row.modified10ms = s[exfat::kEntrySize * entry + 0x15];
      } else {
        row.name = SpecialName(type, s, entry);
        if (inUse == exfat::kAllocationBitmap || inUse == exfat::kUpcaseTable) {
          row.firstCluster = ReadLe(s, InEntry(entry, exfat::kFirstCluster));
          row.dataLength = ReadLe64(s, InEntry(entry, exfat::kDataLength));
        }
      }
      // The bitmap, the up-case table and the label have no secondaries.
      secondaries =
          inUse == exfat::kAllocationBitmap || inUse == exfat::kUpcaseTable || inUse == exfat::kVolumeLabel
              ? 0
              : static_cast<int>(ReadLe(s, InEntry(entry, exfat::kSecondaryCount)));
      ++entry;
    }
    const int first = entry;
    for (int taken = 0; taken < secondaries && entry < kEntries && IsSecondary(TypeAt(s, entry)); ++taken)
      TakeSecondary(row, name, nameLength, s, entry++);
    if (row.file) row.name = NameOf(name, nameLength);
    // Secondaries of no file (vendor entries) without their primary: named by their type.
    if (IsSecondary(type) && !row.file) row.name = SpecialName(type, s, first);
    rows.push_back(row);
  }
  return rows;
}

void ExFatDirectoryView(Program& program) {
  int selectedRow = 1;
  std::vector<ExFatDirectoryRow> rows;
  auto selectedCluster = [&]() -> std::optional<std::uint32_t> {
    if (selectedRow > static_cast<int>(rows.size())) return std::nullopt;
    std::optional<std::uint32_t> cluster = rows[static_cast<std::size_t>(selectedRow - 1)].firstCluster;
    // Cluster 0 is a set with nothing allocated: it leads nowhere.
    return cluster && *cluster >= 2 ? cluster : std::nullopt;
  };
  RunView(
      program,
      [&] {
        rows = ExFatDirectoryRows(program.sectorBuffer);
        std::vector<std::string> lines = {ViewTitle(program), Cp866FromUtf8(kRule), Cp866FromUtf8(kColumns)};
        for (std::size_t i = 0; i < rows.size(); ++i)
          lines.push_back(RowText(rows[i], static_cast<int>(i) + 1 == selectedRow));
        return lines;
      },
      [&](KeyCode key) {
        if (MoveInDirectory(program, key, selectedRow, static_cast<int>(rows.size()))) return false;
        // Cluster numbers are read in the volume that holds the sector shown.
        const VolumeLayout layout = VolumeAt(program, program.viewer.currentSector).layout;
        const bool valid = layout.Valid();
        switch (key) {
          case kEnter:
            if (!valid || !selectedCluster()) return false;
            JumpToSector(program, ClusterFirstSector(layout, *selectedCluster()));
            return true;
          case kCtrlEnter:
            if (!valid || !selectedCluster()) return false;
            MoveToFatEntry(program, FatEntryOf(layout, *selectedCluster()));
            return true;
          case kShiftF5:
            return valid && AskClusterAndJump(program, layout);
          default:
            return false;
        }
      });
}

}  // namespace glim2
