/*
 * Shows the current sector as a partition table and lets the user step through its entries.
 * MbrView copies the sector, then hands RunView one callback that builds the lines and one that
 * handles keys; both share the selected entry by reference, so a key press shows in the next
 * drawing. The detail part is driven by a table: each row names a field and a format, and
 * DetailValue turns the value into text. Labels are kept in UTF-8 and converted to CP866 as the
 * lines are built.
 */
#include "views/mbr_view.h"

#include <array>
#include <string>
#include <vector>

#include "screen/cp866.h"
#include "screen/number_format.h"
#include "views/partition_entry.h"
#include "views/view_steps.h"

namespace glim2 {
namespace {

struct TypeName {
  std::uint8_t code;
  std::string_view name;
};
// Searched from front to back, so the order is free. The array size has to match the list: a
// larger one would add entries with code 0 and an empty name.
constexpr std::array<TypeName, 11> kTypeNames = {{
    {0x01, "FAT12"},
    {0x04, "FAT16"},
    {0x05, "Extended"},
    {0x06, "BIGDOS FAT16"},
    {0x07, "NTFS"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32 Ext"},
    {0x0E, "BIGDOS FAT16 Ext"},
    {0x0F, "Extended Ext"},
    {0x12, "EISA"},
    {0x42, "Dynamic"},
}};

enum class Shown { kBlank, kHexByte, kHexWord, kSystemCode, kDecimalHex, kDecimalHexSize };

// The detail of the selected entry, line by line.
struct DetailLine {
  std::string_view label;
  Field field;
  Shown shown;
};
// The rows appear on screen in this order. A kBlank row has no field to read, and MbrLines emits
// an empty line for it without calling DetailValue.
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

// The number of the selected entry is written between these two halves.
constexpr std::string_view kRuleBefore = " ─";
constexpr std::string_view kRuleAfter = "───────────────M─A─S─T─E─R───B─O─O─T───────────────";
constexpr std::string_view kSummaryTitle = " ─────────Начало─────Размер──────Конец────────────────";

std::string DetailValue(std::uint32_t value, Shown shown) {
  switch (shown) {
    case Shown::kHexByte:
      return HexByte(static_cast<std::uint8_t>(value));
    case Shown::kHexWord:
      return HexWord(static_cast<std::uint16_t>(value));
    case Shown::kSystemCode:
      // A code without a name shows as the hex byte and a trailing space, because
      // PartitionTypeName returns an empty view for it.
      return HexByte(static_cast<std::uint8_t>(value)) + " " +
             std::string(PartitionTypeName(static_cast<std::uint8_t>(value)));
    case Shown::kDecimalHex:
      return DecimalText(value) + " / $" + HexLong(value);
    case Shown::kDecimalHexSize:
      return DecimalText(value) + " / $" + HexLong(value) + " (" +
             MegabytesText(static_cast<std::int32_t>(value)) + "Мб)"_dos;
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
  lines.push_back(Cp866FromUtf8(kSummaryTitle));
  auto base = static_cast<std::uint32_t>(program.viewer.currentSector);
  for (int k = 1; k <= partition::kEntries; ++k) {
    // Starts are relative to the sector on show: on sector 1000 a relative start of 63 is listed
    // as 1063 (427h).
    std::uint32_t start = base + ReadLe(table, partition::InEntry(k, partition::kRelativeStart));
    std::uint32_t size = ReadLe(table, partition::InEntry(k, partition::kRelativeSize));
    // The sum after the equals sign is the first sector behind the partition, not its last one:
    // start 1063 and size 100 give 1163.
    lines.push_back(
        "  " + std::string(k == selected ? ">" : " ") +
        HexByte(static_cast<std::uint8_t>(ReadLe(table, partition::InEntry(k, partition::kBootFlag)))) +
        " - " + HexLong(start) + " + " + HexLong(size) + " = " + HexLong(start + size) + " (" +
        MegabytesText(static_cast<std::int32_t>(size)) + "Мб)"_dos);
  }
  return lines;
}

}  // namespace

std::string_view PartitionTypeName(std::uint8_t systemCode) {
  for (const TypeName& type : kTypeNames)
    if (type.code == systemCode) return type.name;
  return {};
}

void MbrView(Program& program) {
  const Sector table = program.sectorBuffer;  // the table as it stood when the view opened
  int selected = 1;
  RunView(
      program, [&] { return MbrLines(program, table, selected); },
      [&](KeyCode key) {
        // The selection stops at both ends instead of wrapping, which keeps it within the 1 to
        // kEntries that InEntry is given.
        if (key == kUp && selected > 1) --selected;
        if ((key == kDown || key == kTab) && selected < partition::kEntries) ++selected;
        if (key != kEnter) return false;
        JumpToSector(program,
                     AddSectors(program.drive, program.viewer.currentSector,
                                ReadLe(table, partition::InEntry(selected, partition::kRelativeStart))));
        return true;
      });
}

}  // namespace glim2
