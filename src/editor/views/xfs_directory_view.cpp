/*
 * Shows one XFS directory block, as names with inodes or, where it holds no entries, as hashes
 * with addresses. DirScreen::Load reads and decodes the block, moves the sector beneath to it and
 * restarts the selection; the draw step builds its lines from that state and also sets
 * program.shown. Enter on an entry closes the view with the inode in `next`, while Ctrl-PgUp and
 * Ctrl-PgDn load the neighbouring block on the volume.
 */
#include "editor/views/xfs_directory_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/list_below.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "editor/views/xfs_view_text.h"
#include "fs/xfs_directory.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "─────────────────────X─F─S───D─I─R─E─C─T─O─R─Y─────────────────────";
// A column title: a translation keeps each title where the Russian one starts.
constexpr std::string_view kColumns = "        Inode  Имя";

std::string Dec(std::uint64_t n) { return DecimalText(n); }

std::string KindText(XfsDirBlockKind kind) {
  switch (kind) {
    case XfsDirBlockKind::kBlock:
      return "единственный блок"_dos;
    case XfsDirBlockKind::kData:
      return "блок данных"_dos;
    case XfsDirBlockKind::kLeaf1:
      return "лист (leaf)"_dos;
    case XfsDirBlockKind::kLeafN:
      return "лист (node)"_dos;
    case XfsDirBlockKind::kNode:
      return "узел"_dos;
    case XfsDirBlockKind::kFree:
      return "свободное место"_dos;
    case XfsDirBlockKind::kUnknown:
      break;
  }
  return "не блок каталога"_dos;
}

struct DirScreen {
  const XfsVolume& volume;
  std::uint64_t owner = 0;
  std::uint64_t fsBlock = 0;
  XfsDirBlock block;
  ListSelection selection;

  // File system blocks in one directory block: 16384 / 4096 = 4, and never fewer than 1, so that
  // paging moves.
  std::uint32_t Blocks() const { return std::max<std::uint32_t>(1, volume.dirBlockSize / volume.blockSize); }

  void Load(Program& program, std::uint64_t at) {
    fsBlock = at;
    std::vector<std::uint8_t> bytes;
    // Cleared first, so that a failed read leaves an empty list and the problem, not the entries
    // of the block shown before.
    block = {};
    if (ReadXfsBlocks(program.disk, volume, fsBlock, Blocks(), bytes) != kStatusOk)
      block.problems.push_back(XfsProblem::kUnreadable);
    else
      block = DecodeXfsDirBlock(bytes, volume, fsBlock, owner);
    const SectorNumber sector = XfsFsBlockSector(volume, fsBlock);
    if (sector >= 0 && sector != program.viewer.currentSector) ReadSector(program, sector, true);
    // The count comes from the entries or else the hashes. DirLines makes the same choice, and a
    // different one there could index past the end.
    selection.Restart(static_cast<int>(block.entries.empty() ? block.hashes.size() : block.entries.size()));
  }
};

std::vector<std::string> HeadLines(const Program& program, const DirScreen& s) {
  const XfsDirBlock& b = s.block;
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  lines.push_back(TwoFieldLine("Блок: ", XfsBlockText(s.volume, s.fsBlock), "", ""));
  lines.push_back(TwoFieldLine("Вид: ", KindText(b.kind) + " (" + HexLong(b.magic) + "h)", "Каталог: ", Dec(s.owner)));
  // Only these kinds show a record count; a node adds its level, a leaf the number of its stale
  // records.
  if (b.kind == XfsDirBlockKind::kLeaf1 || b.kind == XfsDirBlockKind::kLeafN || b.kind == XfsDirBlockKind::kNode)
    lines.push_back(TwoFieldLine("Записей: ", Dec(b.count), b.kind == XfsDirBlockKind::kNode ? "Уровень: " : "Пустых: ",
                                 Dec(b.kind == XfsDirBlockKind::kNode ? b.level : b.stale)));
  if (b.crcCheck != CrcCheck::kNotChecked)
    lines.push_back(TwoFieldLine("Контрольная сумма: ", XfsCrcText(b.crc, b.computedCrc, b.crcCheck), "", ""));
  AddXfsProblemLines(lines, b.problems);
  lines.push_back(b.entries.empty() ? "         Хеш     Адрес"_dos : DosText(kColumns));
  return lines;
}

std::vector<std::string> DirLines(const Program& program, DirScreen& s) {
  return HeadAndList(HeadLines(program, s), s.selection, [&](int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    return s.block.entries.empty()
               ? "  " + HexLong(s.block.hashes[k].hash) + "h" + RightAligned(Dec(s.block.hashes[k].address), 10)
               : RightAligned(Dec(s.block.entries[k].inode), 13) + "  " + XfsNameText(s.block.entries[k].name);
  });
}

}  // namespace

ViewEnd RunXfsDirectoryScreen(Program& program, const XfsVolume& volume, std::uint64_t fsBlock, std::uint64_t owner,
                              XfsNext& next) {
  DirScreen screen{volume, owner, 0, {}, {.keys = {.tab = true, .pages = true, .ends = true}}};
  screen.Load(program, fsBlock);
  // For F6: the folder the block is of, else the folder whose blocks hold it.
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        // Set on each draw because paging changes fsBlock. With no owner (0) the block's sector
        // stands in place of the inode, marked by the third field.
        program.shown =
            owner != 0 ? Program::ShownFile{volume.firstSector, owner}
                       : Program::ShownFile{volume.firstSector,
                                            static_cast<std::uint64_t>(XfsFsBlockSector(volume, screen.fsBlock)), true};
        return DirLines(program, screen);
      },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) return kStaysOpen;
        // Hash rows name no inode, so Enter does nothing on them.
        if (key == kEnter && !screen.block.entries.empty()) {
          const XfsDirEntry& e = screen.block.entries[static_cast<std::size_t>(screen.selection.selected)];
          next = {XfsNext::kInode, e.inode, 0, e.name};
          return ViewEnd::kClosed;
        }
        // Block numbers are unsigned, so a step back from below one directory block would wrap.
        // Steps follow the numbers on the volume, not the directory's own order: with 4 blocks
        // each, 100 leads to 96 or 104.
        if (key == kCtrlPgUp && screen.fsBlock >= screen.Blocks())
          screen.Load(program, screen.fsBlock - screen.Blocks());
        if (key == kCtrlPgDn) screen.Load(program, screen.fsBlock + screen.Blocks());
        if (key == kShiftF5) return AskXfsInode(program, next);
        return kStaysOpen;
      });
}

}  // namespace glim2
