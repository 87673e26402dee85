#include "editor/views/mbr_view.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "editor/views/analyse_step.h"
#include "editor/views/field_text.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "editor/views/volume_kind_text.h"
#include "fs/partition_entry.h"

namespace glim2 {
namespace {

std::string SystemCodeText(const PartitionEntry& e) {
  return HexByte(static_cast<std::uint8_t>(e.systemCode)) + " " +
         std::string(PartitionTypeName(static_cast<std::uint8_t>(e.systemCode)));
}

std::string SizeText(const PartitionEntry& e) {
  return NumberText(Shown::kDecimalHex, e.relativeSize) + " (" + MegabytesText(e.relativeSize) + "Мб)"_dos;
}

// The detail of the selected entry, line by line: a field shown as `shown`,
// or a text of this view's own.
struct DetailLine {
  std::string_view label;
  Shown shown = Shown::kBlank;
  std::uint32_t PartitionEntry::*field = nullptr;
  std::string (*own)(const PartitionEntry&) = nullptr;
};
constexpr std::array<DetailLine, 10> kDetailLines = {{
    {"                 Флаг загрузки: ", Shown::kHexByte, &PartitionEntry::bootFlag},
    {"         Нач.раздела - головка: ", Shown::kHexByte, &PartitionEntry::startHead},
    {"  Нач.раздела - цилиндр/сектор: ", Shown::kHexWord, &PartitionEntry::startCylinderSector},
    {"                   Код системы: ", Shown::kBlank, nullptr, SystemCodeText},
    {"         Кон.раздела - головка: ", Shown::kHexByte, &PartitionEntry::endHead},
    {"  Кон.раздела - цилиндр/сектор: ", Shown::kHexWord, &PartitionEntry::endCylinderSector},
    {},
    {"         Отн.номер нач.сектора: ", Shown::kDecimalHex, &PartitionEntry::relativeStart},
    {"                    Отн.размер: ", Shown::kBlank, nullptr, SizeText},
    {},
}};

std::string DetailValue(const DetailLine& line, const PartitionEntry& e) {
  if (line.own) return line.own(e);
  return line.field ? NumberText(line.shown, e.*line.field) : std::string();
}

constexpr std::string_view kRuleBefore = " ─";
constexpr std::string_view kRuleAfter = "───────────────M─A─S─T─E─R───B─O─O─T───────────────";
// The column titles end where the three hex numbers below them end; sector
// numbers of more than 8 digits widen the first and the third column.
std::string SummaryTitle(int extraDigits) {
  std::string more;
  for (int i = 0; i < extraDigits; ++i) more += "─";
  return Cp866FromUtf8(" ─────────" + more) + DosText("Начало─────Размер──────") + Cp866FromUtf8(more) +
         DosText("Конец────────────────");
}

// The partition table as it stood when the view opened, the entry selected,
// and what the entries selected so far hold (read once each).
struct MbrScreen {
  const PartitionTable table;
  ListSelection selection{.count = partition::kEntries, .page = partition::kEntries, .keys = {.tab = true}};
  std::array<std::optional<VolumeSignature>, partition::kEntries> kinds{};

  const PartitionEntry& Selected() const { return table[static_cast<std::size_t>(selection.selected)]; }
};

// An entry in use that is no extended partition holds a volume of its own.
bool HoldsVolume(const PartitionEntry& e) {
  return e.systemCode != 0 && e.relativeSize != 0 && !IsExtendedType(e.systemCode);
}

void ReadSelectedKind(Program& program, MbrScreen& s) {
  std::optional<VolumeSignature>& kind = s.kinds[static_cast<std::size_t>(s.selection.selected)];
  const PartitionEntry& e = s.Selected();
  if (kind || !HoldsVolume(e)) return;
  kind = ReadVolumeKind(
      program, PartitionStart(e, program.viewer.currentSector, program.extended, program.drive.Wide()), e.relativeSize);
}

// Below the summary, after a blank row: what the selected entry holds, where
// a signature tells it.
void AddKindLines(const MbrScreen& s, std::vector<std::string>& lines) {
  const std::optional<VolumeSignature>& kind = s.kinds[static_cast<std::size_t>(s.selection.selected)];
  if (!kind || kind->type.empty()) return;
  std::string description = VolumeKindDescription(*kind), name = VolumeKindName(*kind);
  lines.emplace_back();
  lines.push_back(FieldLine("                    Содержимое: ",
                            name.empty() || description.empty() ? name + description : name + ", " + description));
  if (!kind->label.empty())
    lines.push_back(FieldLine("                         Метка: ", "\"" + VolumeLabelText(*kind) + "\""));
  if (!kind->uuid.empty()) lines.push_back(FieldLine("                          UUID: ", VolumeUuidText(*kind)));
}

std::string SummaryRow(const Program& program, const PartitionEntry& e, bool selected) {
  const DriveValues& drive = program.drive;
  SectorNumber start = PartitionStart(e, program.viewer.currentSector, program.extended, drive.Wide());
  return "  " + std::string(selected ? ">" : " ") + HexByte(static_cast<std::uint8_t>(e.bootFlag)) + " - " +
         SectorHex(drive, start) + " + " + HexLong(e.relativeSize) + " = " +
         SectorHex(drive, AddSectors(drive, start, e.relativeSize)) + " (" + MegabytesText(e.relativeSize) + "Мб)"_dos;
}

std::vector<std::string> MbrLines(const Program& program, const MbrScreen& s) {
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  lines.push_back(DosText(kRuleBefore) + std::to_string(s.selection.selected + 1) + DosText(kRuleAfter));
  for (const DetailLine& line : kDetailLines) lines.push_back(FieldLine(line.label, DetailValue(line, s.Selected())));
  lines.push_back(SummaryTitle(SectorDigits(program.drive.totalSectors) - 8));
  for (std::size_t k = 0; k < s.table.size(); ++k)
    lines.push_back(SummaryRow(program, s.table[k], static_cast<int>(k) == s.selection.selected));
  AddKindLines(s, lines);
  return lines;
}

// Enter: the selected partition's first sector.
ViewEnd EnterPartition(Program& program, const PartitionEntry& e, const std::optional<VolumeSignature>& kind) {
  SectorNumber target = PartitionStart(e, program.viewer.currentSector, program.extended, program.drive.Wide());
  // Entering an extended partition from outside it: its boot records' links count from here.
  if (IsExtendedType(e.systemCode) && !program.extended.Holds(program.viewer.currentSector))
    program.extended = {target, e.relativeSize};
  return JumpIntoPartition(program, target, kind ? &*kind : nullptr);
}

}  // namespace

ViewEnd MbrView(Program& program) {
  MbrScreen screen{ReadPartitionTable(program.sectorBuffer)};
  ReadSelectedKind(program, screen);
  return RunView(
      program, [&] { return MbrLines(program, screen); },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) {
          ReadSelectedKind(program, screen);
          return kStaysOpen;
        }
        if (key != kEnter) return kStaysOpen;
        return EnterPartition(program, screen.Selected(),
                              screen.kinds[static_cast<std::size_t>(screen.selection.selected)]);
      });
}

}  // namespace glim2
