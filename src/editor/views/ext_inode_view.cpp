/*
 * Shows one inode as a block of fields over a list of what it maps: extents, block slots, inline
 * bytes or inline folder entries. InodeScreen holds the state: Load replaces the inode and its
 * list, Descend stacks the current list and shows a deeper one, Ascend takes it back. Each row
 * carries a kind, and Enter acts on that kind alone. Another inode by number is loaded in place,
 * while a folder's block or an inline folder's entry is passed out through `next` and closes the
 * screen. The head varies in height, so Repage has to follow whatever may change it.
 * ExtInodeViewOfSector starts from a sector and lets the user choose when several inodes begin in
 * it.
 */
#include "editor/views/ext_inode_view.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/file_save_step.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "editor/volume_registry.h"
#include "fs/ext_block_use.h"
#include "fs/ext_checksum.h"
#include "fs/ext_extents.h"
#include "fs/ext_fields.h"
#include "fs/ext_file_extents.h"
#include "fs/ext_group_descriptor.h"
#include "fs/ext_inline_data.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "──────────────────────────────I─N─O─D─E──────────────────────────────";
constexpr int kLastRow = 25;
constexpr int kLineWidth = kScreenColumns - 1;
// An i_block of 60 bytes thus takes two rows, of 32 and 28 bytes.
constexpr int kInlineRowBytes = 32;

std::string Dec(std::uint64_t n) { return DecimalText(n); }

std::string TypeText(ExtFileType type) {
  switch (type) {
    case ExtFileType::kRegular:
      return "файл"_dos;
    case ExtFileType::kDirectory:
      return "каталог"_dos;
    case ExtFileType::kSymlink:
      return "ссылка"_dos;
    case ExtFileType::kCharDevice:
      return "символьное устр."_dos;
    case ExtFileType::kBlockDevice:
      return "блочное устр."_dos;
    case ExtFileType::kFifo:
      return "FIFO";
    case ExtFileType::kSocket:
      return "сокет"_dos;
    case ExtFileType::kUnknown:
      break;
  }
  return "?";
}

// The mode in octal, as ls and debugfs give it: type, set-id and sticky bits, permissions.
std::string OctalMode(std::uint16_t mode) {
  std::string text;
  // Six digits of three bits each, from bit 15 down: mode 81A4h gives "100644", a regular file
  // with rw-r--r--.
  for (int shift = 15; shift >= 0; shift -= 3) text += static_cast<char>('0' + (mode >> shift & 7));
  return text;
}

std::string TimeText(const ExtTime& t) {
  std::string text = ExtDateText(t.seconds);
  // Without a nanosecond field, or with a time of zero, a fraction would tell nothing.
  if (!t.precise || t.seconds == 0) return text;
  std::string ns = Dec(t.nanoseconds);
  // Padded to nine digits so that it reads as a fraction: 5000000 ns becomes ",005000000".
  return text + "," + std::string(ns.size() < 9 ? 9 - ns.size() : 0, '0') + ns;
}

// One row of the blocks list and what Enter does on it.
enum class RowKind : std::uint8_t { kData, kNode, kIndirect, kUp, kText, kEntry };
// A row with nothing behind it must be kText, whatever its other fields hold, because Enter looks
// at the kind first. For the other kinds `block` has to be filled in.
struct BlockRow {
  RowKind kind = RowKind::kText;
  std::uint64_t block = 0;  // an entry's: its inode
  int level = 0;            // an indirect block's: 1 single, 2 double, 3 triple
  std::string text;
  std::string name = {};  // an entry's, as stored
};

// Ten columns hold the largest 32-bit logical block, 4294967295.
std::string UnitText(std::uint64_t logical) { return RightAligned(Dec(logical), 10); }

// The rows of an extent node (the root in i_block or a node read from a block).
std::vector<BlockRow> NodeRows(const ExtExtentNode& n) {
  std::vector<BlockRow> rows;
  // The checksum is told only when it was checked. Descend passes a seed for nodes read from
  // blocks on a volume with MetadataCsum; the root in i_block is decoded without one.
  rows.push_back({RowKind::kText, 0, 0,
                  "  Узел экстентов: глубина "_dos + Dec(n.depth) + ", элементов "_dos + Dec(n.entries) + " из "_dos +
                      Dec(n.max) +
                      (n.checksumCheck != CrcCheck::kNotChecked
                           ? ", КС "_dos + ExtCheckText(n.checksum, n.computedChecksum, n.checksumCheck)
                           : "")});
  for (const std::string& p : n.problems) rows.push_back({RowKind::kText, 0, 0, "  " + p});
  for (const ExtExtentEntry& e : n.items) {
    // At depth 0 the entries map file data; at a greater depth each one points to a node one level
    // down.
    if (n.depth == 0) {
      // An unwritten extent is still a data row: its blocks are allocated, so Enter can go to
      // them.
      rows.push_back({RowKind::kData, e.physical, 0,
                      "  Экстент: логич."_dos + UnitText(e.logical) + "  блоков"_dos + RightAligned(Dec(e.length), 6) +
                          "  физ."_dos + RightAligned(Dec(e.physical), 12) + (e.unwritten ? "  не записан"_dos : "")});
    } else {
      rows.push_back(
          {RowKind::kNode, e.physical, 0,
           "  Индекс:  логич."_dos + UnitText(e.logical) + "  узел"_dos + RightAligned(Dec(e.physical), 14)});
    }
  }
  return rows;
}

// Indexed by level - 1, so the order must stay single, double, triple.
constexpr std::string_view kSlotNames[] = {"Косвенный", "Двойной косвенный", "Тройной косвенный"};

std::vector<BlockRow> BlockMapRows(const std::vector<std::uint8_t>& iBlock) {
  std::vector<BlockRow> rows;
  for (int i = 0; i < ext::kBlockMapSlots; ++i) {
    // The slots are 32-bit little-endian numbers laid end to end, so slot 12 starts at byte 48.
    std::uint32_t block = ReadLe(iBlock, static_cast<std::size_t>(4 * i), 4);
    if (i < ext::kDirectBlocks) {
      // Block 0 is a hole, not a block to visit, so the row becomes plain text; the indirect slots
      // below follow the same rule.
      rows.push_back({block ? RowKind::kData : RowKind::kText, block, 0,
                      "  Прямой "_dos + RightAligned(Dec(static_cast<std::uint64_t>(i)), 2) + ": "_dos + Dec(block)});
      continue;
    }
    // With 12 direct slots, slot 12 gets level 1, slot 13 level 2 and slot 14 level 3.
    int level = i - ext::kDirectBlocks + 1;
    rows.push_back({block ? RowKind::kIndirect : RowKind::kText, block, level,
                    "  " + DosText(kSlotNames[level - 1]) + ": " + Dec(block)});
  }
  return rows;
}

// `level` is that of the block being listed, and its rows get one less. Under a triple indirect
// block (3) the rows are indirect with level 2, then with level 1, and the slots of a level 1
// block are data.
std::vector<BlockRow> IndirectRows(const std::vector<std::uint8_t>& bytes, int level) {
  std::vector<BlockRow> rows;
  const std::vector<std::uint32_t> slots = DecodeExtIndirectBlock(bytes);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    RowKind kind = slots[i] == 0 ? RowKind::kText : level > 1 ? RowKind::kIndirect : RowKind::kData;
    // Empty slots are listed too, so that a row's number remains its index in the block.
    rows.push_back({kind, slots[i], level - 1, "  Слот "_dos + RightAligned(Dec(i), 5) + ": " + Dec(slots[i])});
  }
  return rows;
}

std::vector<BlockRow> InlineRows(const ExtInode& n) {
  std::vector<BlockRow> rows = {{RowKind::kText, 0, 0, "  Данные в inode:"_dos}};
  // A symlink's target ends at the inode's size and the bytes after it are not shown: a target of
  // 40 bytes gives rows of 32 and 8.
  std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(n.size, n.iBlock.size()));
  // For inline data the whole i_block is listed, whatever the size says. What lies in system.data
  // is not among these rows.
  if (n.blocksKind == ExtBlocksKind::kInlineData) shown = n.iBlock.size();
  for (std::size_t at = 0; at < shown; at += kInlineRowBytes) {
    std::size_t width = std::min<std::size_t>(kInlineRowBytes, shown - at);
    rows.push_back({RowKind::kText, 0, 0,
                    "  " + GlyphText(n.iBlock, {static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(width)})});
  }
  return rows;
}

// A folder kept in the inode: its entries as the directory view lists a block's.
std::vector<BlockRow> InlineFolderRows(const ExtInlineFolder& folder, std::size_t tailBytes) {
  // The heading loses its first character because it is a list row here, and InodeLines puts the
  // selection mark or a space in front of each row.
  std::vector<BlockRow> rows = {{RowKind::kText, 0, 0,
                                 "  Каталог в inode: "_dos + Dec(ext::kBlock.width) + " байт в i_block, "_dos +
                                     Dec(tailBytes) + " в system.data"_dos},
                                {RowKind::kText, 0, 0, DosText(kExtEntryColumns).substr(1)}};
  for (const std::string& p : folder.problems) rows.push_back({RowKind::kText, 0, 0, "  " + p});
  for (const ExtInlineEntry& e : folder.entries)
    rows.push_back(
        {e.entry.inode != 0 ? RowKind::kEntry : RowKind::kText, e.entry.inode, 0, ExtEntryText(e.entry), e.entry.name});
  return rows;
}

// RunExtInodeScreen fills this by position up to `notice`, so a field added or moved before that
// must be matched there. The volume is held by reference and has to outlive the screen.
struct InodeScreen {
  const ExtVolume& volume;
  ExtInode inode;
  std::vector<BlockRow> rows;
  std::vector<std::vector<BlockRow>> above;  // the lists Enter went down from
  ListSelection selection;
  std::string notice;     // code page 866: why Enter did nothing
  std::string name = {};  // the directory entry's, for F2; "" when the inode was reached otherwise
  std::string note = {};  // how F2 went, for the prompt row

  // Leaves `above` alone: Load, Descend and Ascend each keep the stack in their own way. The
  // caller must see to Repage afterwards.
  void Show(std::vector<BlockRow> list) {
    rows = std::move(list);
    selection.Restart(static_cast<int>(rows.size()));
  }

  void Load(Program& program, std::uint32_t number) {
    const ExtInodePlace place = LocateExtInode(program.disk, volume, number);
    inode = ReadExtInode(program.disk, volume, place, number);
    // Lists, notice and name all belong to the inode left behind. Clearing the name makes F2 on a
    // neighbouring inode fall back to "inode-N" instead of using the former file's name.
    above.clear();
    notice.clear();
    name.clear();
    // Brings the inode's sector into the buffer, which the title row tells. An inode without a
    // place gives a negative sector, and the buffer then stays as it is.
    if (place.sector >= 0 && place.sector != program.viewer.currentSector) ReadSector(program, place.sector, true);
    switch (inode.blocksKind) {
      case ExtBlocksKind::kExtents:
        Show(NodeRows(DecodeExtExtentNode(inode.iBlock)));
        break;
      case ExtBlocksKind::kBlockMap:
        Show(BlockMapRows(inode.iBlock));
        break;
      case ExtBlocksKind::kInlineData:
        if (inode.type == ExtFileType::kDirectory) {
          // An inline folder goes on in the system.data attribute, so the tail is read before
          // decoding and its length is told in the heading.
          const std::vector<std::uint8_t> tail = ReadExtInlineTail(program.disk, volume, inode);
          Show(InlineFolderRows(DecodeExtInlineFolder(number, inode.iBlock, tail, volume), tail.size()));
          break;
        }
        Show(InlineRows(inode));
        break;
      case ExtBlocksKind::kFastSymlink:
        Show(InlineRows(inode));
        break;
      case ExtBlocksKind::kNone:
        // One text row, so that the list is not empty and the user sees why.
        Show({{RowKind::kText, 0, 0, "  Блоков нет"_dos}});
        break;
    }
  }

  // Enter on an index node or an indirect block: its list, with a way back up.
  void Descend(Program& program, const BlockRow& row) {
    std::vector<std::uint8_t> bytes;
    if (ReadExtBlock(program.disk, volume, row.block, bytes) != kStatusOk) {
      // The current list and the stack are untouched on failure. The notice stays in the head
      // until the next Load.
      notice = "Блок "_dos + Dec(row.block) + " не прочитан"_dos;
      return;
    }
    // Nodes of an extent tree are checksummed with a seed made from their inode's number and
    // generation, so the inode they were reached from has to be the one loaded.
    std::uint32_t seed = ExtInodeChecksumSeed(volume, inode.number, inode.generation);
    std::vector<BlockRow> list = {{RowKind::kUp, 0, 0, "  .. (назад)"_dos}};
    std::vector<BlockRow> more =
        row.kind == RowKind::kNode ? NodeRows(DecodeExtExtentNode(bytes, true, volume.MetadataCsum() ? &seed : nullptr))
                                   : IndirectRows(bytes, row.level);
    list.insert(list.end(), more.begin(), more.end());
    // `row` refers to an element of `rows`, which Show replaces, so everything needed from it has
    // been read by now.
    above.push_back(rows);
    Show(std::move(list));
  }

  // F2: the file's contents to a host file, named as the entry it was reached from, else "inode-N".
  void Save(Program& program) {
    // An inode that could not be read has nothing to save.
    if (inode.iBlock.empty()) {
      Bell(program);
      return;
    }
    std::unique_ptr<ExtentSource> extents = ReadExtFileExtents(program.disk, volume, inode);
    // Either sign is enough: a deletion time, or no links left.
    const bool deleted = inode.deleteTime != 0 || inode.links == 0;
    // The kernel clears what a deleted inode mapped: nothing of the file is left in it.
    if (deleted && extents->Size() == 0) {
      note = "Удалённый инод очищен: данных для сохранения нет"_dos;
      return Bell(program);
    }
    // Blocks of a deleted file may since have been given to others, so the extents are wrapped
    // together with the volume's blocks in use. A live inode needs no such check.
    if (deleted) extents = std::make_unique<TakenExtents>(std::move(extents), ExtBlocksInUse(program.disk, volume));
    note = SaveFile(program, SaveNameOfUtf8(name.empty() ? "inode-" + Dec(inode.number) : name), *extents);
  }

  void Ascend() {
    if (above.empty()) return;
    // Moved out before the pop destroys it. Only the rows were stacked, not the selection that
    // went with them.
    Show(std::move(above.back()));
    above.pop_back();
  }
};

std::vector<std::string> HeadLines(const Program& program, const InodeScreen& s) {
  const ExtInode& n = s.inode;
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  lines.push_back(TwoFieldLine("Inode: ", Dec(n.number), "Тип: ", TypeText(n.type)));
  lines.push_back(
      TwoFieldLine("Права: ", ExtPermissionText(n.mode) + " (" + OctalMode(n.mode) + ")", "Ссылок: ", Dec(n.links)));
  lines.push_back(TwoFieldLine("UID: ", Dec(n.uid), "GID: ", Dec(n.gid)));
  lines.push_back(TwoFieldLine("Размер: ", Dec(n.size), "Секторов: ", Dec(n.blocks512)));
  lines.push_back(TwoFieldLine("Поколение: ", Dec(n.generation), "Блок атрибутов: ", Dec(n.fileAcl)));
  std::string flags = ExtInodeFlagsText(n.flags);
  lines.push_back(TwoFieldLine("Флаги: ", flags.empty() ? "-" : flags, "", "").substr(0, kLineWidth));
  lines.push_back(TwoFieldLine("Изменён: ", TimeText(n.modifyTime), "", ""));
  lines.push_back(TwoFieldLine("Доступ: ", TimeText(n.accessTime), "", ""));
  lines.push_back(TwoFieldLine("Метаданные: ", TimeText(n.changeTime), "", ""));
  // Creation, deletion, problems and notice add lines only when present. The other fields, title
  // and rule make 12 lines, so the list gets 25 - 12 = 13 rows, or 11 for a deleted inode with a
  // creation time.
  if (n.hasCreateTime) lines.push_back(TwoFieldLine("Создан: ", TimeText(n.createTime), "", ""));
  if (n.deleteTime != 0) lines.push_back(TwoFieldLine("Удалён: ", ExtDateText(n.deleteTime), "", ""));
  lines.push_back(
      TwoFieldLine("Контрольная сумма: ", ExtCheckText(n.checksum, n.computedChecksum, n.checksumCheck), "", ""));
  for (const std::string& p : n.problems) lines.push_back((" " + p).substr(0, kLineWidth));
  if (!s.notice.empty()) lines.push_back((" " + s.notice).substr(0, kLineWidth));
  return lines;
}

// The list takes the rows the fields leave, which change with the inode.
void Repage(const Program& program, InodeScreen& s) {
  // At least one row remains for the list even when many problems fill the screen.
  s.selection.page = std::max(1, kLastRow - static_cast<int>(HeadLines(program, s).size()));
  // Selected anew so that the visible window fits the new page size.
  s.selection.Select(s.selection.selected);
}

std::vector<std::string> InodeLines(const Program& program, const InodeScreen& s) {
  std::vector<std::string> lines = HeadLines(program, s);
  for (int i = s.selection.top; i < s.selection.End(); ++i) {
    const BlockRow& row = s.rows[static_cast<std::size_t>(i)];
    lines.push_back(((i == s.selection.selected ? ">" : " ") + row.text).substr(0, kLineWidth));
  }
  return lines;
}

KeyOutcome Enter(Program& program, InodeScreen& s, ExtNext& next) {
  if (s.rows.empty()) return kStaysOpen;
  // The reference dies once Ascend or Descend replaces the list, so those cases return without
  // touching it again.
  const BlockRow& row = s.rows[static_cast<std::size_t>(s.selection.selected)];
  switch (row.kind) {
    case RowKind::kUp:
      s.Ascend();
      return kStaysOpen;
    case RowKind::kNode:
    case RowKind::kIndirect:
      s.Descend(program, row);
      return kStaysOpen;
    case RowKind::kData: {
      // A damaged inode can map a block the volume does not have; it is told in the notice rather
      // than jumped to.
      if (ExtBlockSector(s.volume, row.block) < 0) {
        s.notice = "Блок "_dos + Dec(row.block) + " за пределами тома"_dos;
        return kStaysOpen;
      }
      if (s.inode.type == ExtFileType::kDirectory) {
        // A folder's block opens as a directory, not as a raw sector. The seed goes along with a
        // flag saying whether the volume uses metadata checksums, since the block's tail is
        // checked with this inode's seed.
        next = {ExtNext::kDirectory, row.block, s.volume.MetadataCsum(),
                ExtInodeChecksumSeed(s.volume, s.inode.number, s.inode.generation)};
        return ViewEnd::kClosed;
      }
      return JumpToSector(program, ExtBlockSector(s.volume, row.block));
    }
    case RowKind::kEntry:
      // For an entry row `block` is the inode number. The name goes along so that F2 there can use
      // it.
      next = {ExtNext::kInode, row.block, false, 0, row.name};
      return ViewEnd::kClosed;
    case RowKind::kText:
      break;
  }
  return kStaysOpen;
}

// Every key but the list's own: Enter, the neighbouring inodes, Shift-F5.
KeyOutcome InodeKey(Program& program, InodeScreen& s, KeyCode key, ExtNext& next) {
  // A copy taken before any Load changes the inode. Inodes are numbered from 1 to inodesCount, and
  // at either end the key does nothing.
  const std::uint32_t n = s.inode.number;
  if (key == kEnter) return Enter(program, s, next);
  if (key == kF2) s.Save(program);
  if (key == kCtrlPgUp && n > 1) s.Load(program, n - 1);
  if (key == kCtrlPgDn && n < s.volume.inodesCount) s.Load(program, n + 1);
  if (key == kShiftF5)
    if (std::optional<std::uint32_t> asked = AskInodeNumber(program, n)) s.Load(program, *asked);
  return kStaysOpen;
}

}  // namespace

ViewEnd RunExtInodeScreen(Program& program, const ExtVolume& volume, std::uint32_t number, const std::string& name,
                          ExtNext& next) {
  InodeScreen screen{volume, {}, {}, {}, {.keys = {.tab = true, .pages = true, .ends = true}}, {}};
  screen.Load(program, number);
  // Set after Load, which clears it. Repage comes last because the head's height depends on the
  // loaded inode.
  screen.name = name;
  Repage(program, screen);
  // F6 opens the folder this inode is.
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        // Set on each drawing, since Load may have put another inode on the screen.
        program.shown = Program::ShownFile{volume.firstSector, screen.inode.number};
        return WithNote(InodeLines(program, screen), screen.note);
      },
      [&](KeyCode key) -> KeyOutcome {
        // The list gets each key first; a key it does not use goes to InodeKey. Any of those may
        // change the head, hence the Repage before returning.
        if (screen.selection.Move(key)) return kStaysOpen;
        KeyOutcome end = InodeKey(program, screen, key, next);
        Repage(program, screen);
        return end;
      });
}

namespace {

std::string ChoiceRow(const ExtInode& n, bool selected) {
  return std::string(selected ? ">" : " ") + RightAligned(Dec(n.number), 11) + "  " +
         LeftAligned(TypeText(n.type), 17) + RightAligned(Dec(n.size), 20) + "  " + ExtPermissionText(n.mode);
}

}  // namespace

ViewEnd ExtInodeViewOfSector(Program& program) {
  const ExtVolume* found = GeometryHolding<ExtVolume>(program.volumes, program.viewer.currentSector);
  // An empty volume stands in when none holds the sector. It then counts as not valid, yields no
  // inodes and ends in the bell below.
  const ExtVolume volume = found ? *found : ExtVolume{};
  const std::vector<std::uint32_t> numbers = volume.Valid()
                                                 ? ExtInodesInSector(program.disk, volume, program.viewer.currentSector)
                                                 : std::vector<std::uint32_t>{};
  if (numbers.empty()) {
    Bell(program);
    return ViewEnd::kClosed;
  }
  if (numbers.size() == 1) return ExtInodeView(program, volume, numbers.front());
  // Several inodes begin in the sector: Up and Down choose one, Enter opens it.
  std::vector<ExtInode> inodes;
  // Read once before the view starts, so drawing needs no disk access. A 512-byte sector holds two
  // inodes of 256 bytes or four of 128.
  for (std::uint32_t n : numbers) inodes.push_back(ReadExtInode(program.disk, volume, n));
  // The page is as long as the list, so it does not scroll.
  ListSelection selection{
      .count = static_cast<int>(inodes.size()), .page = static_cast<int>(inodes.size()), .keys = {}};
  bool chosen = false;
  const ViewEnd end = RunView(
      program,
      [&] {
        std::vector<std::string> lines = {ViewTitle(program), DosText(kRule),
                                          "       Inode  Тип                              Размер  Права"_dos};
        for (int i = 0; i < selection.count; ++i)
          lines.push_back(ChoiceRow(inodes[static_cast<std::size_t>(i)], i == selection.selected));
        return lines;
      },
      [&](KeyCode key) -> KeyOutcome {
        if (selection.Move(key) || key != kEnter) return kStaysOpen;
        chosen = true;
        return ViewEnd::kClosed;
      });
  // The chosen inode opens only after the list's own view has ended. `chosen` tells Enter from
  // other ways of closing, whose result is passed on.
  return chosen ? ExtInodeView(program, volume, numbers[static_cast<std::size_t>(selection.selected)]) : end;
}

}  // namespace glim2
