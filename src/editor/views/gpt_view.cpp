#include "editor/views/gpt_view.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "editor/views/view_steps.h"
#include "fs/gpt_table.h"
#include "fs/partition_types.h"

namespace glim2 {
namespace {

enum class Shown { kHex, kDecimal, kHeaderCrc, kArrayCrc, kLba, kGuid };

// The header's fields, line by line: label, the field's value in the table, how it is shown.
struct FieldLine {
  std::string_view label;
  Shown shown;
  std::uint64_t GptTable::*wide = nullptr;
  std::uint32_t GptTable::*narrow = nullptr;
};
constexpr std::array<FieldLine, 12> kFieldLines = {{
    {"                         Версия: ", Shown::kHex, nullptr, &GptTable::revision},
    {"               Размер заголовка: ", Shown::kDecimal, nullptr, &GptTable::headerSize},
    {"                CRC32 заголовка: ", Shown::kHeaderCrc, nullptr, &GptTable::headerCrc},
    {"         Сектор этого заголовка: ", Shown::kLba, &GptTable::currentLba},
    {"         Сектор копии заголовка: ", Shown::kLba, &GptTable::backupLba},
    {"     Первый сектор для разделов: ", Shown::kLba, &GptTable::firstUsableLba},
    {"  Последний сектор для разделов: ", Shown::kLba, &GptTable::lastUsableLba},
    {"                     GUID диска: ", Shown::kGuid},
    {"        Начало таблицы разделов: ", Shown::kLba, &GptTable::arrayLba},
    {"                Число элементов: ", Shown::kDecimal, nullptr, &GptTable::entryCount},
    {"                Размер элемента: ", Shown::kDecimal, nullptr, &GptTable::entrySize},
    {"         CRC32 таблицы разделов: ", Shown::kArrayCrc, nullptr, &GptTable::arrayCrc},
}};

constexpr std::string_view kRule = " ───────────────────G─P─T───H─E─A─D─E─R───────────────────";
constexpr int kLastListRow = 23;  // rows 24 and 25 tell the selected entry's type and name in full
constexpr int kTypeWidth = 16;    // the longest short name
constexpr int kSizeWidth = 12;    // a size text and "Мб"
constexpr int kLineWidth = kScreenColumns - 1;

// A column title inside a rule of "─": at the end of a number's column, at the start of a text's.
std::string RuleColumn(std::string_view title, int width, bool right) {
  std::string text = Cp866FromUtf8(title);
  std::string dashes = Cp866FromUtf8("─");
  std::string fill;
  for (int i = static_cast<int>(text.size()); i < width; ++i) fill += dashes;
  return right ? fill + text : text + fill;
}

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

struct GptScreen {
  const GptTable& table;
  ListLayout layout;
  std::size_t selected = 0;  // among the entries in use
  std::size_t top = 0;       // the first entry shown
  int listRows = 0;
};

std::string FieldValue(const Program& program, const GptTable& t, const FieldLine& line) {
  switch (line.shown) {
    case Shown::kHex:
      return HexLong(t.*line.narrow);
    case Shown::kDecimal:
      return DecimalText(t.*line.narrow);
    case Shown::kHeaderCrc:
      return CrcText(t.headerCrc, t.computedHeaderCrc, t.headerCheck);
    case Shown::kArrayCrc:
      return CrcText(t.arrayCrc, t.computedArrayCrc, t.arrayCheck);
    case Shown::kLba: {
      std::uint64_t lba = t.*line.wide;
      int digits =
          std::max(SectorDigits(program.drive.totalSectors), SectorDigits(static_cast<SectorNumber>(lba)));
      return DecimalText(lba) + " / $" + HexDigits(lba, digits);
    }
    case Shown::kGuid:
      break;
  }
  return t.diskGuid;
}

std::string ListTitle(const ListLayout& l) {
  int lba = l.lbaDigits;
  std::string dash = Cp866FromUtf8("─");
  std::string title = " " + dash + RuleColumn("№", l.indexWidth, true) + dash +
                      RuleColumn("Тип", l.typeWidth, false) + dash + RuleColumn("Начало", lba, true) + dash +
                      RuleColumn("Конец", lba, true) + dash + RuleColumn("Размер", kSizeWidth, true) + dash;
  int used = 2 + l.indexWidth + 1 + l.typeWidth + 1 + 2 * (lba + 1) + kSizeWidth + 1;
  return title + RuleColumn("Имя", std::max(3, kLineWidth - used), false);
}

std::string EntryRow(const ListLayout& l, const GptEntry& e, bool selected) {
  std::string row = " " + std::string(selected ? ">" : " ") +
                    RightAligned(DecimalText(e.index), l.indexWidth) + " " +
                    LeftAligned(TypeText(e), l.typeWidth) + " " + HexDigits(e.firstLba, l.lbaDigits) + " " +
                    HexDigits(e.lastLba, l.lbaDigits) + " " + SizeText(e) + " " + e.name;
  if (row.size() > kLineWidth) row.resize(kLineWidth);  // the whole name stands on row 25
  return row;
}

std::vector<std::string> GptLines(const Program& program, GptScreen& s) {
  const GptTable& t = s.table;
  std::vector<std::string> lines;
  lines.push_back(ViewTitle(program));
  lines.push_back(Cp866FromUtf8(kRule));
  for (const FieldLine& line : kFieldLines)
    lines.push_back(Cp866FromUtf8(line.label) + FieldValue(program, t, line));
  for (const std::string& problem : t.problems) lines.push_back((" " + problem).substr(0, kLineWidth));
  lines.push_back(ListTitle(s.layout));
  s.listRows = std::max(1, kLastListRow - static_cast<int>(lines.size()));
  if (t.entries.empty()) lines.push_back("   Разделов нет"_dos);
  // The selection stays in sight.
  if (s.selected < s.top) s.top = s.selected;
  if (s.selected >= s.top + static_cast<std::size_t>(s.listRows)) s.top = s.selected - s.listRows + 1;
  for (std::size_t i = s.top; i < t.entries.size() && i < s.top + s.listRows; ++i)
    lines.push_back(EntryRow(s.layout, t.entries[i], i == s.selected));
  if (t.entries.empty()) return lines;
  while (lines.size() < kLastListRow) lines.emplace_back();
  const GptEntry& e = t.entries[s.selected];
  std::string_view name = GptTypeName(e.typeGuid);
  lines.push_back("  Тип: "_dos + e.typeGuid + (name.empty() ? "" : " " + std::string(name)));
  lines.push_back("  Имя: "_dos + e.name);
  return lines;
}

}  // namespace

void GptView(Program& program) {
  const Sector header = program.sectorBuffer;  // the header as it stood when the view opened
  const GptTable table = ReadGptTable(header, program.disk, program.drive.totalSectors);
  GptScreen screen{table, LayoutFor(table, program.drive)};
  const std::size_t last = table.entries.empty() ? 0 : table.entries.size() - 1;
  RunView(
      program, [&] { return GptLines(program, screen); },
      [&](KeyCode key) {
        std::size_t& selected = screen.selected;
        const auto page = static_cast<std::size_t>(screen.listRows);
        switch (key) {
          case kUp:
            if (selected > 0) --selected;
            return false;
          case kDown:
          case kTab:
            if (selected < last) ++selected;
            return false;
          case kPgUp:
            selected = selected > page ? selected - page : 0;
            return false;
          case kPgDn:
            selected = std::min(last, selected + page);
            return false;
          case kEnter:
            if (table.entries.empty()) return false;
            JumpToSector(program, static_cast<SectorNumber>(table.entries[selected].firstLba));
            return true;
          case kCtrlEnter:
            JumpToSector(program, static_cast<SectorNumber>(table.backupLba));
            return true;
          default:
            return false;
        }
      });
}

}  // namespace glim2
