/*
 * Lists the block group descriptors of a volume and leads from a group to its inode table or to an
 * inode asked for by number. ExtGroupView reads the whole table once on entry, and GroupLines then
 * draws a page of it with the selected group told in full below. Both the drawing and the key
 * handler index the table by the selection, so each checks for an empty table first.
 */
#include "editor/views/ext_group_view.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/ext_walk.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/ext_group_descriptor.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "────────────────G─R─O─U─P───D─E─S─C─R─I─P─T─O─R─S──────────────────";
constexpr std::string_view kColumns =
    "  Группа Бит.блоков  Бит.inode Табл.inode Св.блоков Св.inode Катал. Флаги  КС";
constexpr int kLastListRow = 23;  // rows 24 and 25 tell the selected group in full
// Title, rule and column heading, which leaves 23 - 3 = 20 rows for groups.
constexpr int kHead = 3;

// I: INODE_UNINIT, B: BLOCK_UNINIT, Z: ITABLE_ZEROED, in a row's 5 columns.
std::string ShortFlags(std::uint16_t flags) {
  std::string text;
  text += flags & 1 ? 'I' : '-';
  text += flags & 2 ? 'B' : '-';
  text += flags & 4 ? 'Z' : '-';
  // Bits above the lowest three have no letter here, and "+" says that some are set: flags 5 give
  // "I-Z ", flags 10 give "-B-+".
  text += flags & ~7 ? '+' : ' ';
  return text;
}

std::string VerdictText(CrcCheck check) {
  switch (check) {
    case CrcCheck::kMatches:
      return "верна"_dos;
    case CrcCheck::kDiffers:
      return "НЕВЕРНА"_dos;
    case CrcCheck::kNotChecked:
      break;
  }
  // A checksum that was not checked is neither right nor wrong, so it gets a dash.
  return "-";
}

std::string GroupRow(const ExtGroupDescriptor& g, bool selected) {
  auto dec = [](std::uint64_t n, std::size_t width) { return RightAligned(DecimalText(n), width); };
  return std::string(selected ? ">" : " ") + dec(g.group, 7) + dec(g.blockBitmap, 11) + dec(g.inodeBitmap, 11) +
         dec(g.inodeTable, 11) + dec(g.freeBlocks, 10) + dec(g.freeInodes, 9) + dec(g.usedDirs, 7) + " " +
         ShortFlags(g.flags) + "  " + VerdictText(g.checksumCheck);
}

struct GroupScreen {
  const ExtGroupTable table;
  ListSelection selection;
};

std::vector<std::string> GroupLines(const Program& program, const ExtVolume& volume, const GroupScreen& s) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule), DosText(kColumns)};
  const auto& groups = s.table.groups;
  for (int i = s.selection.top; i < s.selection.End(); ++i)
    lines.push_back(GroupRow(groups[static_cast<std::size_t>(i)], i == s.selection.selected));
  if (groups.empty()) lines.push_back("   Дескрипторов нет"_dos);
  while (lines.size() < kLastListRow) lines.emplace_back();
  std::string problems;
  for (const std::string& p : s.table.problems) problems += " " + p;
  // With no groups the selection points at nothing, and rows 24 and 25 are not added.
  if (!groups.empty()) {
    const ExtGroupDescriptor& g = groups[static_cast<std::size_t>(s.selection.selected)];
    std::string flags = ExtGroupFlagsText(g.flags);
    lines.push_back("  Флаги: "_dos + (flags.empty() ? "-" : flags) + "  Неисп. inode: "_dos +
                    DecimalText(g.itableUnused));
    // The algorithm is named by the volume's feature: crc32c with MetadataCsum, else crc16, and
    // nothing when no check was made.
    lines.push_back("  Контрольная сумма: "_dos + ExtCheckText(g.checksum, g.computedChecksum, g.checksumCheck, 4) +
                    (volume.MetadataCsum() ? " (crc32c)" : g.checksumCheck != CrcCheck::kNotChecked ? " (crc16)" : ""));
  }
  // Problems take over the last line: the checksum line when there are groups, otherwise the last
  // line of blank filling. The list keeps its height either way.
  if (!problems.empty()) lines.back() = problems.substr(0, kScreenColumns - 1);
  return lines;
}

}  // namespace

ViewEnd ExtGroupView(Program& program, const ExtVolume& volume) {
  GroupScreen screen{ReadExtGroupTable(program.disk, volume, 0, volume.groupCount), {}};
  screen.selection = {.count = static_cast<int>(screen.table.groups.size()),
                      .page = kLastListRow - kHead,
                      .keys = {.tab = true, .pages = true, .ends = true}};
  return RunView(
      program, [&] { return GroupLines(program, volume, screen); },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) return kStaysOpen;
        if (key == kShiftF5) {
          std::optional<std::uint32_t> asked = AskInodeNumber(program, 2);
          // The inode view runs inside this key handler, and the way it ends becomes the way this
          // view ends. A cancelled question keeps the list open.
          return asked ? KeyOutcome{ExtInodeView(program, volume, *asked)} : kStaysOpen;
        }
        if (key != kEnter || screen.table.groups.empty()) return kStaysOpen;
        const ExtGroupDescriptor& g = screen.table.groups[static_cast<std::size_t>(screen.selection.selected)];
        SectorNumber first = ExtBlockSector(volume, g.inodeTable);
        // A negative sector means the descriptor's table block has no place in the volume, so
        // Enter stays here instead of jumping.
        return first < 0 ? kStaysOpen : JumpToSector(program, first);
      });
}

}  // namespace glim2
