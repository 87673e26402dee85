#include "editor/views/mbr_view.h"

#include <array>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "editor/views/view_steps.h"
#include "fs/partition_entry.h"

namespace glim2 {
namespace {

enum class Shown { kBlank, kHexByte, kHexWord, kSystemCode, kDecimalHex, kDecimalHexSize };

// The detail of the selected entry, line by line.
struct DetailLine {
  std::string_view label;
  Field field;
  Shown shown;
};
constexpr std::array<DetailLine, 10> kDetailLines = {{
    {"                 Флаг загрузки: ", partition::kBootFlag, Shown::kHexByte},
    {"         Нач.раздела - головка: ", partition::kStartHead, Shown::kHexByte},
    {"  Нач.раздела - цилиндр/сектор: ", partition::kStartCylinderSector, Shown::kHexWord},
    {"                   Код системы: ", partition::kSystemCode, Shown::kSystemCode},
    {"         Кон.раздела - головка: ", partition::kEndHead, Shown::kHexByte},
    {"  Кон.раздела - цилиндр/сектор: ", partition::kEndCylinderSector, Shown::kHexWord},
    {"", {}, Shown::kBlank},
    {"         Отн.номер нач.сектора: ", partition::kRelativeStart, Shown::kDecimalHex},
    {"                    Отн.размер: ", partition::kRelativeSize, Shown::kDecimalHexSize},
    {"", {}, Shown::kBlank},
}};

constexpr std::string_view kRuleBefore = " ─";
constexpr std::string_view kRuleAfter = "───────────────M─A─S─T─E─R───B─O─O─T───────────────";
// The column titles end where the three hex numbers below them end; sector
// numbers of more than 8 digits widen the first and the third column.
std::string SummaryTitle(int extraDigits) {
  std::string more;
  for (int i = 0; i < extraDigits; ++i) more += "─";
  return Cp866FromUtf8(" ─────────" + more + "Начало─────Размер──────" + more + "Конец────────────────");
}

std::uint32_t EntryValue(const Sector& table, int entry, Field field) {
  return ReadLe(table, partition::InEntry(entry, field));
}

// What the entry's relative start counts from: the sector shown, except for a
// link between extended boot records, which counts from the start of the
// extended partition that holds them.
SectorNumber EntryBase(const Program& program, const Sector& table, int entry) {
  SectorNumber shown = program.viewer.currentSector;
  if (IsExtendedType(EntryValue(table, entry, partition::kSystemCode)) && program.extended.Holds(shown))
    return program.extended.start;
  return shown;
}

std::string DetailValue(std::uint32_t value, Shown shown) {
  switch (shown) {
    case Shown::kHexByte:
      return HexByte(static_cast<std::uint8_t>(value));
    case Shown::kHexWord:
      return HexWord(static_cast<std::uint16_t>(value));
    case Shown::kSystemCode:
      return HexByte(static_cast<std::uint8_t>(value)) + " " +
             std::string(PartitionTypeName(static_cast<std::uint8_t>(value)));
    case Shown::kDecimalHex:
      return DecimalText(value) + " / $" + HexLong(value);
    case Shown::kDecimalHexSize:
      return DecimalText(value) + " / $" + HexLong(value) + " (" + MegabytesText(value) + "Мб)"_dos;
    case Shown::kBlank:
      break;
  }
  return {};
}

std::vector<std::string> MbrLines(const Program& program, const Sector& table, int selected) {
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  lines.push_back(Cp866FromUtf8(kRuleBefore) + std::to_string(selected) + Cp866FromUtf8(kRuleAfter));
  for (const DetailLine& line : kDetailLines)
    lines.push_back(
        line.shown == Shown::kBlank
            ? std::string()
            : Cp866FromUtf8(line.label) +
                  DetailValue(ReadLe(table, partition::InEntry(selected, line.field)), line.shown));
  const DriveValues& drive = program.drive;
  lines.push_back(SummaryTitle(SectorDigits(drive.totalSectors) - 8));
  for (int k = 1; k <= partition::kEntries; ++k) {
    SectorNumber start =
        AddSectors(drive, EntryBase(program, table, k), EntryValue(table, k, partition::kRelativeStart));
    std::uint32_t size = EntryValue(table, k, partition::kRelativeSize);
    lines.push_back("  " + std::string(k == selected ? ">" : " ") +
                    HexByte(static_cast<std::uint8_t>(EntryValue(table, k, partition::kBootFlag))) + " - " +
                    SectorHex(drive, start) + " + " + HexLong(size) + " = " +
                    SectorHex(drive, AddSectors(drive, start, size)) + " (" + MegabytesText(size) +
                    "Мб)"_dos);
  }
  return lines;
}

}  // namespace

void MbrView(Program& program) {
  const Sector table = program.sectorBuffer;  // the table as it stood when the view opened
  int selected = 1;
  RunView(
      program, [&] { return MbrLines(program, table, selected); },
      [&](KeyCode key) {
        if (key == kUp && selected > 1) --selected;
        if ((key == kDown || key == kTab) && selected < partition::kEntries) ++selected;
        if (key != kEnter) return false;
        SectorNumber target = AddSectors(program.drive, EntryBase(program, table, selected),
                                         EntryValue(table, selected, partition::kRelativeStart));
        // Entering an extended partition from outside it: its boot records' links count from here.
        if (IsExtendedType(EntryValue(table, selected, partition::kSystemCode)) &&
            !program.extended.Holds(program.viewer.currentSector))
          program.extended = {target, EntryValue(table, selected, partition::kRelativeSize)};
        JumpToSector(program, target);
        return true;
      });
}

}  // namespace glim2
