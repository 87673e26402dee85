/*
 * Shows one allocation group's headers with a browsable list of its B+trees beneath. AgScreen
 * holds the state: Load reads a group's headers and fills the list with the tree roots, and
 * Descend puts a block's records in their place until the way back is taken. RunXfsAgScreen
 * redraws from that state after a key that leaves the view open. Choosing an inode closes the
 * view, and `next` carries the request to the caller.
 */
#include "editor/views/xfs_ag_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/list_below.h"
#include "editor/views/view_steps.h"
#include "editor/views/xfs_view_text.h"
#include "fs/xfs_ag_btree.h"
#include "fs/xfs_ag_headers.h"

namespace glim2 {
namespace {

constexpr int kLineWidth = kScreenColumns - 1;
// XFS's null AG inode number, all bits set; it is shown as "-".
constexpr std::uint32_t kNone = 0xFFFFFFFF;

std::string Dec(std::uint64_t n) { return DecimalText(n); }

std::string CrcText(std::uint32_t stored, std::uint32_t computed, CrcCheck check) {
  return check == CrcCheck::kNotChecked ? "-" : XfsCrcText(stored, computed, check);
}

std::string AgInodeText(std::uint32_t agInode) { return agInode == kNone ? "-" : Dec(agInode); }

// What Enter does on a row: kTree descends into a block, be it a root or a pointer, kChunk opens
// an inode, kUp goes back and kText does nothing.
enum class RowKind : std::uint8_t { kTree, kChunk, kUp, kText };
struct TreeRow {
  RowKind kind = RowKind::kText;
  XfsAgTree tree = XfsAgTree::kByBlock;
  std::uint32_t number = 0;  // kTree: the AG block; kChunk: the first AG inode
  std::string text;
};

// Indexed by XfsAgTree in TreeName, so the names keep the order of its values, and a new tree
// needs a name here.
constexpr std::string_view kTreeNames[] = {
    "Свободные по номеру: ", "Свободные по размеру: ", "Inode: ", "Свободные inode: "};

std::string TreeName(XfsAgTree tree) { return DosText(kTreeNames[static_cast<int>(tree)]); }

// Keeps the volume by reference, so the caller's volume must outlive the screen. `ag` and
// `headers` change together in Load.
struct AgScreen {
  const XfsVolume& volume;
  std::uint32_t ag = 0;
  XfsAgHeaders headers;
  NestedList<TreeRow> trees = {};
  std::string notice = {};

  void Load(Program& program, std::uint32_t group) {
    ag = group;
    headers = ReadXfsAgHeaders(program.disk, volume, ag);
    notice.clear();
    const SectorNumber sector = XfsAgHeaderSector(volume, ag, 1);
    // Moves the sector beneath the view to the group's header. It is skipped when that sector is
    // already current, which spares a repeated history entry.
    if (sector >= 0 && sector != program.viewer.currentSector) ReadSector(program, sector, true);
    const XfsAgf& f = headers.agf;
    const XfsAgi& i = headers.agi;
    std::vector<TreeRow> list = {{RowKind::kText, {}, 0, "  Корни B+деревьев группы:"_dos}};
    auto root = [&](XfsAgTree tree, std::uint32_t block, std::uint32_t level) {
      list.push_back(
          {RowKind::kTree, tree, block,
           "  " + RightAligned(TreeName(tree), 22) + "блок "_dos + Dec(block) + ", уровней "_dos + Dec(level)});
    };
    root(XfsAgTree::kByBlock, f.bnoRoot, f.bnoLevel);
    root(XfsAgTree::kBySize, f.cntRoot, f.cntLevel);
    root(XfsAgTree::kInodes, i.root, i.level);
    // This tree is optional in XFS. Block 0 of a group holds the superblock copy, so a root of 0
    // means that there is none.
    if (i.freeRoot != 0) root(XfsAgTree::kFreeInodes, i.freeRoot, i.freeLevel);
    std::string slots;
    // The AGF goes in too because the AGFL is a ring whose first and last used slots are kept in
    // the AGF.
    for (std::uint32_t block : XfsFreeListBlocks(headers.agfl, f)) slots += " " + Dec(block);
    list.push_back({RowKind::kText, {}, 0, ("  Список свободных (AGFL):"_dos + (slots.empty() ? " -" : slots))});
    trees.Show(std::move(list));
  }

  // Enter on a root or a pointer: the block's records, with a way back up.
  void Descend(Program& program, const TreeRow& row) {
    std::vector<std::uint8_t> bytes;
    const SectorNumber sector = XfsAgBlockSector(volume, ag, row.number);
    // A file system block number holds the block within the group in its low agBlockLog bits and
    // the group above them: with agBlockLog 16, group 2 and block 5 give 20005h. On failure the
    // present list stays and the notice tells which block it was.
    if (sector < 0 || ReadXfsBlocks(program.disk, volume, (std::uint64_t{ag} << volume.agBlockLog) | row.number, 1,
                                    bytes) != kStatusOk) {
      notice = "Блок "_dos + Dec(row.number) + " не прочитан"_dos;
      return;
    }
    const XfsAgBtreeBlock b = DecodeXfsAgBtreeBlock(bytes, volume, row.tree, ag, row.number);
    std::vector<TreeRow> list = {{RowKind::kUp, row.tree, 0, "  .. (назад)"_dos}};
    std::string head = "  " + TreeName(row.tree) + "блок "_dos + Dec(row.number) + " " + GlyphText(bytes, {0, 4}) +
                       ", уровень "_dos + Dec(b.level) + ", записей "_dos + Dec(b.numRecs);
    if (b.crcCheck != CrcCheck::kNotChecked) head += ", КС "_dos + XfsCrcText(b.crc, b.computedCrc, b.crcCheck);
    list.push_back({RowKind::kText, row.tree, 0, head});
    for (XfsProblem p : b.problems) list.push_back({RowKind::kText, row.tree, 0, "  " + XfsProblemText(p)});
    for (const XfsFreeExtent& e : b.freeExtents)
      list.push_back(
          {RowKind::kText, row.tree, 0,
           "  Свободно: блок "_dos + RightAligned(Dec(e.startBlock), 10) + "  блоков "_dos + Dec(e.blockCount)});
    for (const XfsInodeChunk& c : b.chunks)
      list.push_back({RowKind::kChunk, row.tree, c.startIno,
                      "  Inode с "_dos + RightAligned(Dec(c.startIno), 10) + "  свободных "_dos +
                          RightAligned(Dec(c.freeCount), 2) + "  маска "_dos + HexDigits(c.freeMask, 16)});
    // A pointer without a key is still listed, with 0 in place of the key, so that its block can
    // be opened.
    for (std::size_t k = 0; k < b.pointers.size(); ++k)
      list.push_back({RowKind::kTree, row.tree, b.pointers[k],
                      "  Указатель: ключ "_dos + RightAligned(Dec(k < b.keys.size() ? b.keys[k][0] : 0), 10) +
                          "  блок "_dos + Dec(b.pointers[k])});
    trees.Descend(std::move(list));
  }
};

std::vector<std::string> HeadLines(const Program& program, const AgScreen& s) {
  const XfsAgf& f = s.headers.agf;
  const XfsAgi& i = s.headers.agi;
  const XfsAgfl& l = s.headers.agfl;
  std::vector<std::string> lines = {ViewTitle(program), DosText("───────────────────────────X─F─S───A─G ") + Dec(s.ag) +
                                                            DosText(" ───────────────────────────")};
  auto two = [&](std::string_view a, std::string va, std::string_view b, std::string vb) {
    lines.push_back(TwoFieldLine(a, va, b, vb));
  };
  two("AGF: ", HexLong(f.magic) + "h", "Номер группы: ", Dec(f.seqNo));
  two("Длина: ", Dec(f.length), "Свободных блоков: ", Dec(f.freeBlocks));
  two("Самый длинный: ", Dec(f.longest), "Блоков деревьев: ", Dec(f.btreeBlocks));
  two("AGFL первый: ", Dec(f.flFirst), "AGFL последний: ", Dec(f.flLast) + ", всего "_dos + Dec(f.flCount));
  two("КС AGF: ", CrcText(f.crc, f.computedCrc, f.crcCheck), "", "");
  AddXfsProblemLines(lines, f.problems);
  two("AGI: ", Dec(i.count) + " inode", "Свободных inode: ", Dec(i.freeCount));
  two("Новый inode: ", AgInodeText(i.newIno), "Номер группы: ", Dec(i.seqNo));
  two("КС AGI: ", CrcText(i.crc, i.computedCrc, i.crcCheck), "", "");
  AddXfsProblemLines(lines, i.problems);
  two("КС AGFL: ", CrcText(l.crc, l.computedCrc, l.crcCheck), "", "");
  AddXfsProblemLines(lines, l.problems);
  if (!s.notice.empty()) lines.push_back((" " + s.notice).substr(0, kLineWidth));
  return lines;
}

std::vector<std::string> AgLines(const Program& program, AgScreen& s) {
  return HeadAndList(HeadLines(program, s), s.trees.selection,
                     [&](int k) { return s.trees.rows[static_cast<std::size_t>(k)].text; });
}

KeyOutcome Enter(Program& program, AgScreen& s, XfsNext& next) {
  if (!s.trees.Selected()) return kStaysOpen;
  // A copy, because Ascend and Descend replace the rows that Selected points into.
  const TreeRow row = *s.trees.Selected();
  if (row.kind == RowKind::kUp) s.trees.Ascend();
  if (row.kind == RowKind::kTree) s.Descend(program, row);
  if (row.kind == RowKind::kChunk) {
    // The low inodesPerBlockLog bits are the inode's slot in its block, the rest the AG block:
    // with a log of 3, AG inode 131 is block 16, slot 3.
    const std::uint32_t mask = (1u << s.volume.inodesPerBlockLog) - 1;
    next = {XfsNext::kInode,
            XfsInodeNumber(s.volume, s.ag, row.number >> s.volume.inodesPerBlockLog, row.number & mask)};
    return ViewEnd::kClosed;
  }
  return kStaysOpen;
}

}  // namespace

ViewEnd RunXfsAgScreen(Program& program, const XfsVolume& volume, std::uint32_t ag, XfsNext& next) {
  AgScreen screen{volume, ag, {}};
  // A group past the end becomes the last one: asking for group 9 of a volume with 4 groups opens
  // group 3. The volume must have at least one group, or agCount - 1 would wrap.
  screen.Load(program, std::min(ag, volume.agCount - 1));
  return RunView(
      program, [&] { return AgLines(program, screen); },
      [&](KeyCode key) -> KeyOutcome {
        // The list gets the key first; a key it uses goes no further.
        if (screen.trees.selection.Move(key)) return kStaysOpen;
        KeyOutcome end = kStaysOpen;
        if (key == kEnter) end = Enter(program, screen, next);
        if (key == kCtrlPgUp && screen.ag > 0) screen.Load(program, screen.ag - 1);
        if (key == kCtrlPgDn && screen.ag + 1 < volume.agCount) screen.Load(program, screen.ag + 1);
        if (key == kShiftF5) end = AskXfsInode(program, next);
        return end;
      });
}

}  // namespace glim2
