#include "editor/views/gpt_view.h"

#include <algorithm>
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
#include "fs/gpt_table.h"
#include "fs/partition_types.h"

namespace glim2 {
namespace {

std::string CrcText(std::uint32_t stored, std::uint32_t computed, CrcCheck check) {
  switch (check) {
    case CrcCheck::kMatches:
      return HexLong(stored) + " верна"_dos;
    case CrcCheck::kDiffers:
      return HexLong(stored) + " неверна, вычислена "_dos + HexLong(computed);
    case CrcCheck::kNotChecked:
      break;
  }
  return HexLong(stored) + " не проверена"_dos;
}

std::string HeaderCrcText(const GptTable& t) { return CrcText(t.headerCrc, t.computedHeaderCrc, t.headerCheck); }
std::string ArrayCrcText(const GptTable& t) { return CrcText(t.arrayCrc, t.computedArrayCrc, t.arrayCheck); }
std::string DiskGuidText(const GptTable& t) { return t.diskGuid; }

// The header's fields, line by line: a value of the table shown as `shown`
// (a sector number as kDecimalHex), or a text of this view's own.
struct HeaderLine {
  std::string_view label;
  Shown shown = Shown::kBlank;
  std::uint64_t GptTable::*wide = nullptr;
  std::uint32_t GptTable::*narrow = nullptr;
  std::string (*own)(const GptTable&) = nullptr;
};
constexpr std::array<HeaderLine, 12> kHeaderLines = {{
    {"                         Версия: ", Shown::kHexLong, nullptr, &GptTable::revision},
    {"               Размер заголовка: ", Shown::kDecimal, nullptr, &GptTable::headerSize},
    {"                CRC32 заголовка: ", Shown::kBlank, nullptr, nullptr, HeaderCrcText},
    {"         Сектор этого заголовка: ", Shown::kDecimalHex, &GptTable::currentLba},
    {"         Сектор копии заголовка: ", Shown::kDecimalHex, &GptTable::backupLba},
    {"     Первый сектор для разделов: ", Shown::kDecimalHex, &GptTable::firstUsableLba},
    {"  Последний сектор для разделов: ", Shown::kDecimalHex, &GptTable::lastUsableLba},
    {"                     GUID диска: ", Shown::kBlank, nullptr, nullptr, DiskGuidText},
    {"        Начало таблицы разделов: ", Shown::kDecimalHex, &GptTable::arrayLba},
    {"                Число элементов: ", Shown::kDecimal, nullptr, &GptTable::entryCount},
    {"                Размер элемента: ", Shown::kDecimal, nullptr, &GptTable::entrySize},
    {"         CRC32 таблицы разделов: ", Shown::kBlank, nullptr, nullptr, ArrayCrcText},
}};

constexpr std::string_view kRule = " ───────────────────G─P─T───H─E─A─D─E─R───────────────────";
constexpr int kLastListRow = 23;  // rows 24 and 25 tell the selected entry's type and name in full
constexpr int kTypeWidth = 16;    // the longest short name
constexpr int kSizeWidth = 12;    // a size text and "Мб"
constexpr int kLineWidth = kScreenColumns - 1;

// A column title inside a rule of "─": at the end of a number's column, at the start of a text's;
// a title wider than its column (an English one) is cut to it.
std::string RuleColumn(std::string_view title, int width, bool right) {
  std::string text = DosText(title);
  text.resize(std::min(text.size(), static_cast<std::size_t>(std::max(width, 0))));
  std::string dashes = Cp866FromUtf8("─");
  std::string fill;
  for (int i = static_cast<int>(text.size()); i < width; ++i) fill += dashes;
  return right ? fill + text : text + fill;
}

// The widths of the entry list's columns for this table on this drive.
struct ListLayout {
  int indexWidth = 3;
  int typeWidth = kTypeWidth;
  int lbaDigits = 8;
};

ListLayout LayoutFor(const GptTable& t, const DriveValues& drive) {
  ListLayout l;
  l.indexWidth = std::max<int>(3, static_cast<int>(DecimalText(t.entriesRead).size()));
  l.lbaDigits = SectorDigits(drive.totalSectors);
  for (const GptEntry& e : t.entries) {
    if (GptTypeName(e.typeGuid).empty()) l.typeWidth = static_cast<int>(e.typeGuid.size());
    l.lbaDigits = std::max({l.lbaDigits, SectorDigits(static_cast<SectorNumber>(e.firstLba)),
                            SectorDigits(static_cast<SectorNumber>(e.lastLba))});
  }
  return l;
}

std::string SizeText(const GptEntry& e) {
  if (e.firstLba > e.lastLba) return RightAligned("нач.>кон."_dos, kSizeWidth);
  std::uint64_t sectors = e.lastLba - e.firstLba + 1;
  // Larger than any drive a 64-bit byte offset reaches, and than the size text counts.
  if (sectors == 0 || sectors > (std::uint64_t{1} << 60)) return RightAligned("вне диска"_dos, kSizeWidth);
  return MegabytesText(static_cast<std::int64_t>(sectors)) + "Мб"_dos;
}

std::string TypeText(const GptEntry& e) {
  std::string_view name = GptTypeName(e.typeGuid);
  return name.empty() ? e.typeGuid : std::string(name);
}

// The table as it stood when the view opened, its list's columns, the entry
// selected and what the entries selected so far hold (read once each).
struct GptScreen {
  const GptTable& table;
  ListLayout layout;
  ListSelection selection;
  std::vector<std::optional<VolumeSignature>> kinds;
};

void ReadSelectedKind(Program& program, GptScreen& s) {
  if (s.table.entries.empty()) return;
  const std::size_t selected = static_cast<std::size_t>(s.selection.selected);
  const GptEntry& e = s.table.entries[selected];
  if (s.kinds[selected] || e.firstLba > e.lastLba) return;
  // An entry over the partition array, as the header sizes it, holds the array: no volume to read.
  const GptTable& t = s.table;
  const std::uint64_t arrayEnd = t.arrayLba + (std::uint64_t{t.entryCount} * t.entrySize + 511) / 512;
  if (e.firstLba < arrayEnd && e.lastLba >= t.arrayLba) return;
  // An entry that reaches past the drive is read as far as the drive goes.
  const std::uint64_t sectors = std::min<std::uint64_t>(e.lastLba - e.firstLba, program.drive.totalSectors);
  s.kinds[selected] = ReadVolumeKind(program, static_cast<SectorNumber>(std::min<std::uint64_t>(e.firstLba, INT64_MAX)),
                                     static_cast<SectorNumber>(sectors + 1));
}

std::string HeaderValue(const Program& program, const GptTable& t, const HeaderLine& line) {
  if (line.own) return line.own(t);
  if (line.narrow) return NumberText(line.shown, t.*line.narrow);
  // Sector numbers in as many hex digits as the drive's, or their own when longer.
  std::uint64_t lba = t.*line.wide;
  return NumberText(line.shown, lba,
                    std::max(SectorDigits(program.drive.totalSectors), SectorDigits(static_cast<SectorNumber>(lba))));
}

std::string ListTitle(const ListLayout& l) {
  int lba = l.lbaDigits;
  std::string dash = Cp866FromUtf8("─");
  std::string title = " " + dash + RuleColumn("№", l.indexWidth, true) + dash + RuleColumn("Тип", l.typeWidth, false) +
                      dash + RuleColumn("Начало", lba, true) + dash + RuleColumn("Конец", lba, true) + dash +
                      RuleColumn("Размер", kSizeWidth, true) + dash;
  int used = 2 + l.indexWidth + 1 + l.typeWidth + 1 + 2 * (lba + 1) + kSizeWidth + 1;
  return title + RuleColumn("Имя", std::max(3, kLineWidth - used), false);
}

std::string EntryRow(const ListLayout& l, const GptEntry& e, bool selected) {
  std::string row = " " + std::string(selected ? ">" : " ") + RightAligned(DecimalText(e.index), l.indexWidth) + " " +
                    LeftAligned(TypeText(e), l.typeWidth) + " " + HexDigits(e.firstLba, l.lbaDigits) + " " +
                    HexDigits(e.lastLba, l.lbaDigits) + " " + SizeText(e) + " " + e.name;
  if (row.size() > kLineWidth) row.resize(kLineWidth);  // the whole name stands on row 25
  return row;
}

// The words of what is wrong with the table, one line each.
std::string GptProblemText(const GptTable& t, GptProblem problem) {
  const std::string read =
      ": прочитано элементов "_dos + DecimalText(t.entriesRead) + " из "_dos + DecimalText(t.entryCount);
  switch (problem) {
    case GptProblem::kNoSignature:
      return "Нет сигнатуры \"EFI PART\""_dos;
    case GptProblem::kHeaderSize:
      return "Размер заголовка вне пределов 92-512: CRC32 не проверена"_dos;
    case GptProblem::kUsableRange:
      return "Первый сектор для разделов больше последнего"_dos;
    case GptProblem::kEntrySize:
      return "Размер элемента вне пределов (128, 256, 512...): элементы не показаны"_dos;
    case GptProblem::kArrayPastDrive:
      return "Таблица выходит за конец диска"_dos + read;
    case GptProblem::kArrayTooLarge:
      return "Таблица больше 1 МиБ"_dos + read;
    case GptProblem::kArrayUnread:
      return "Ошибка чтения таблицы разделов"_dos;
  }
  return {};
}

// The rows above the list: title, rule, the header's fields, what is wrong
// with the table, and the list's title.
std::vector<std::string> HeadLines(const Program& program, const GptTable& t, const ListLayout& layout) {
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  lines.push_back(DosText(kRule));
  for (const HeaderLine& line : kHeaderLines) lines.push_back(FieldLine(line.label, HeaderValue(program, t, line)));
  for (GptProblem problem : t.problems) lines.push_back((" " + GptProblemText(t, problem)).substr(0, kLineWidth));
  lines.push_back(ListTitle(layout));
  return lines;
}

std::vector<std::string> GptLines(const Program& program, const GptScreen& s) {
  const GptTable& t = s.table;
  std::vector<std::string> lines = HeadLines(program, t, s.layout);
  if (t.entries.empty()) lines.push_back("   Разделов нет"_dos);
  const ListSelection& list = s.selection;
  for (int i = list.top; i < list.End(); ++i)
    lines.push_back(EntryRow(s.layout, t.entries[static_cast<std::size_t>(i)], i == list.selected));
  if (t.entries.empty()) return lines;
  // What the selected entry holds, where a signature tells it, on the last
  // row above its type where the list leaves that free.
  const std::optional<VolumeSignature>& kind = s.kinds[static_cast<std::size_t>(list.selected)];
  if (kind && !kind->type.empty() && lines.size() < kLastListRow) {
    while (lines.size() < kLastListRow - 1) lines.emplace_back();
    const std::string label = "  Содержимое: "_dos;
    lines.push_back(label + VolumeKindText(*kind, kLineWidth - label.size()));
  }
  while (lines.size() < kLastListRow) lines.emplace_back();
  const GptEntry& e = t.entries[static_cast<std::size_t>(list.selected)];
  std::string_view name = GptTypeName(e.typeGuid);
  lines.push_back("  Тип: "_dos + e.typeGuid + (name.empty() ? "" : " " + std::string(name)));
  lines.push_back("  Имя: "_dos + e.name);
  return lines;
}

GptScreen OpenGptScreen(const Program& program, const GptTable& table) {
  GptScreen screen{
      table, LayoutFor(table, program.drive), {}, std::vector<std::optional<VolumeSignature>>(table.entries.size())};
  // The list takes the rows down to kLastListRow that the head leaves, one at the least.
  const int head = static_cast<int>(HeadLines(program, table, screen.layout).size());
  screen.selection = {.count = static_cast<int>(table.entries.size()),
                      .page = std::max(1, kLastListRow - head),
                      .keys = {.tab = true, .pages = true}};
  return screen;
}

}  // namespace

ViewEnd GptView(Program& program) {
  const Sector header = program.sectorBuffer;  // the header as it stood when the view opened
  const GptTable table = ReadGptTable(header, program.disk, program.drive.totalSectors);
  GptScreen screen = OpenGptScreen(program, table);
  ReadSelectedKind(program, screen);
  return RunView(
      program, [&] { return GptLines(program, screen); },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) {
          ReadSelectedKind(program, screen);
          return kStaysOpen;
        }
        if (key == kCtrlEnter) return JumpToSector(program, static_cast<SectorNumber>(table.backupLba));
        if (key != kEnter || table.entries.empty()) return kStaysOpen;
        const GptEntry& e = table.entries[static_cast<std::size_t>(screen.selection.selected)];
        const std::optional<VolumeSignature>& kind = screen.kinds[static_cast<std::size_t>(screen.selection.selected)];
        return JumpIntoPartition(program, static_cast<SectorNumber>(e.firstLba), kind ? &*kind : nullptr);
      });
}

}  // namespace glim2
