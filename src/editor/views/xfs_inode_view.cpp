/*
 * Builds one inode's screen: header lines over a selectable list of rows made from its data fork.
 * InodeScreen::Load reads an inode and has ForkRows turn the fork into rows, and each row carries
 * a kind and a number that tell Enter what to do. Going into a B+tree block or back up changes the
 * list inside this screen, while opening another XFS view only fills `next` and closes, leaving
 * the caller to open it. Header and list text are put together again at each draw from
 * InodeScreen, which both the drawing and the key handler share.
 */
#include "editor/views/xfs_inode_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/be_fields.h"
#include "base/cp866.h"
#include "base/le_fields.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/tools/file_save.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/file_save_step.h"
#include "editor/views/list_below.h"
#include "editor/views/view_steps.h"
#include "editor/views/xfs_view_text.h"
#include "editor/volume_registry.h"
#include "fs/ext_inode.h"
#include "fs/xfs_bmap.h"
#include "fs/xfs_directory.h"
#include "fs/xfs_fields.h"
#include "fs/xfs_file_extents.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "────────────────────────────X─F─S───I─N─O─D─E────────────────────────────";
constexpr int kLineWidth = kScreenColumns - 1;
constexpr int kLocalRowBytes = 32;

std::string Dec(std::uint64_t n) { return DecimalText(n); }

// The cases are the file type bits of a Unix mode with the permission bits zero; a value outside
// them gives "?".
std::string TypeText(const XfsInode& n) {
  switch (n.Type()) {
    case 0100000:
      return "файл"_dos;
    case 0040000:
      return "каталог"_dos;
    case 0120000:
      return "ссылка"_dos;
    case 0020000:
      return "символьное устр."_dos;
    case 0060000:
      return "блочное устр."_dos;
    case 0010000:
      return "FIFO";
    case 0140000:
      return "сокет"_dos;
  }
  return "?";
}

// The mode in octal, as xfs_db gives it (0100644).
std::string OctalMode(std::uint16_t mode) {
  std::string text;
  // Six digits, three bits each, the top one holding only bit 15. 0x81A4 gives 1, 0, 0, 6, 4, 4,
  // that is 0100644. The shift binds tighter than the mask, so no brackets are needed.
  for (int shift = 15; shift >= 0; shift -= 3) text += static_cast<char>('0' + (mode >> shift & 7));
  return text;
}

// One row of the fork's list and what Enter does on it.
enum class RowKind : std::uint8_t { kData, kNode, kEntry, kUp, kText };
// `number` is kept apart from `text` so that Enter need not parse what is drawn. It stays 0 for
// the kUp and kText rows, which lead to no block or inode.
struct ForkRow {
  RowKind kind = RowKind::kText;
  std::uint64_t number = 0;  // kData, kNode: a file-system block; kEntry: an inode
  std::string text;
  std::string name = {};  // kEntry: the entry's name, for F2 in its inode
};

// An extent that fails XfsExtentSound still gets its row, with a mark at the end, so a damaged map
// is shown in full.
std::string ExtentText(const XfsVolume& volume, const XfsExtent& e) {
  return "  Экстент: смещ."_dos + RightAligned(Dec(e.fileOffset), 9) + "  блок"_dos +
         RightAligned(Dec(e.startBlock), 11) + " (" + Dec(e.ag) + "/" + Dec(e.agBlock) + ")  длина "_dos +
         Dec(e.length) + (e.unwritten ? "  не записан"_dos : "") + (XfsExtentSound(e, volume) ? "" : "  вне тома"_dos);
}

void AddExtentRows(std::vector<ForkRow>& rows, const XfsVolume& volume, const std::vector<XfsExtent>& extents) {
  // Only the start block goes into the row, so Enter leads to the extent's beginning whatever its
  // length.
  for (const XfsExtent& e : extents) rows.push_back({RowKind::kData, e.startBlock, ExtentText(volume, e)});
}

void AddPointerRows(std::vector<ForkRow>& rows, const XfsVolume& volume, const std::vector<std::uint64_t>& keys,
                    const std::vector<std::uint64_t>& pointers) {
  // The pointers set the number of rows, and the keys may be fewer: with 3 pointers and 2 keys the
  // third row shows offset 0 and its block can still be opened.
  for (std::size_t i = 0; i < pointers.size(); ++i)
    rows.push_back({RowKind::kNode, pointers[i],
                    "  Указатель: смещ."_dos + RightAligned(Dec(i < keys.size() ? keys[i] : 0), 9) + "  блок "_dos +
                        XfsBlockText(volume, pointers[i])});
}

// The name is stored twice: converted for the screen in `text`, and as the directory keeps it in
// `name`, because the converted form may have lost characters that F2 needs for the file name.
void AddEntryRow(std::vector<ForkRow>& rows, const XfsDirEntry& e) {
  rows.push_back(
      {RowKind::kEntry, e.inode, "  " + RightAligned(Dec(e.inode), 12) + "  " + XfsNameText(e.name), e.name});
}

void AddProblemRows(std::vector<ForkRow>& rows, const std::vector<XfsProblem>& problems) {
  for (XfsProblem p : problems) rows.push_back({RowKind::kText, 0, "  " + XfsProblemText(p)});
}

// A symlink's target, from its fork or its blocks, as far as the row goes.
void AddTargetRows(Program& program, const XfsVolume& volume, const XfsInode& n, std::vector<ForkRow>& rows) {
  // Used for a target inside the inode and for one in blocks alike. Problems follow the target
  // row, so whatever bytes were read are still shown.
  const XfsSymlinkTarget target = ReadXfsSymlinkTarget(program.disk, volume, n);
  rows.push_back(
      {RowKind::kText, 0, "  Ссылка на: "_dos + XfsNameText(std::string(target.bytes.begin(), target.bytes.end()))});
  AddProblemRows(rows, target.problems);
}

std::vector<ForkRow> LocalRows(Program& program, const XfsVolume& volume, const XfsInode& n) {
  std::vector<ForkRow> rows;
  if (n.IsDirectory()) {
    const XfsShortformDir dir = DecodeXfsShortformDir(n.local, volume);
    rows.push_back({RowKind::kText, 0, "  Каталог в inode: записей "_dos + Dec(dir.count)});
    // The parent is a field of its own in a short-form folder, not one of the entries, so the ".."
    // row is made by hand. Its kind is kEntry, so Enter opens the parent like any other inode.
    rows.push_back({RowKind::kEntry, dir.parent, "  " + RightAligned(Dec(dir.parent), 12) + "  ..", ".."});
    for (const XfsDirEntry& e : dir.entries) AddEntryRow(rows, e);
    AddProblemRows(rows, dir.problems);
    return rows;
  }
  if (n.IsSymlink()) {
    AddTargetRows(program, volume, n, rows);
    return rows;
  }
  rows.push_back({RowKind::kText, 0, "  Данные в inode:"_dos});
  // Cuts the bytes into rows of 32: 70 bytes give rows at 0, 32 and 64, the last 6 wide. With no
  // local bytes only the heading row remains. The 16-bit offset is enough because an XFS inode
  // takes at most 2048 bytes.
  for (std::size_t at = 0; at < n.local.size(); at += kLocalRowBytes) {
    const std::size_t width = std::min<std::size_t>(kLocalRowBytes, n.local.size() - at);
    rows.push_back({RowKind::kText, 0,
                    "  " + GlyphText(n.local, {static_cast<std::uint16_t>(at), static_cast<std::uint8_t>(width)})});
  }
  return rows;
}

// The volume is held by reference and must outlive the screen. `fork` owns the rows, and its
// selection moves with the keys.
struct InodeScreen {
  const XfsVolume& volume;
  XfsInode inode;
  NestedList<ForkRow> fork = {};
  std::string notice = {};  // code page 866: why Enter did nothing
  std::string name = {};    // the folder entry's, for F2
  std::string note = {};    // how F2 went, for the prompt row

  // Runs once per Load, not per draw, since it may read a symlink's or a whole folder's blocks.
  // The extent and B+tree cases break out to the shared part after the switch, which adds a target
  // or entries.
  std::vector<ForkRow> ForkRows(Program& program) const {
    const XfsInode& n = inode;
    std::vector<ForkRow> list;
    switch (static_cast<XfsForkFormat>(n.format)) {
      case XfsForkFormat::kExtents:
        list.push_back({RowKind::kText, 0, "  Экстентов: "_dos + Dec(n.extents.size())});
        AddExtentRows(list, volume, n.extents);
        break;
      case XfsForkFormat::kBtree:
        list.push_back({RowKind::kText, 0,
                        "  Корень B+дерева: уровень "_dos + Dec(n.bmapRoot.level) + ", записей "_dos +
                            Dec(n.bmapRoot.numRecs) + " из "_dos + Dec(n.bmapRoot.maxRecs)});
        AddPointerRows(list, volume, n.bmapRoot.keys, n.bmapRoot.pointers);
        break;
      case XfsForkFormat::kLocal:
        // Returns at once because LocalRows has already dealt with folders and symlinks; going on
        // would list them a second time.
        return LocalRows(program, volume, n);
      default:
        list.push_back({RowKind::kText, 0, "  Блоков нет"_dos});
        return list;
    }
    if (n.IsSymlink()) AddTargetRows(program, volume, n, list);
    // A folder in blocks: its entries after the map, whatever form it has.
    if (n.IsDirectory()) {
      const XfsDirectory dir = ReadXfsDirectory(program.disk, volume, n);
      list.push_back({RowKind::kText, 0, "  Записи каталога: "_dos + Dec(dir.entries.size())});
      for (const XfsDirEntry& e : dir.entries) AddEntryRow(list, e);
      AddProblemRows(list, dir.problems);
    }
    return list;
  }

  // Replaces the inode and everything that belonged to the previous one. The name goes too, since
  // it came from the folder entry of that inode and would give a neighbour's file the wrong name
  // on F2. The viewer's sector follows the inode, but a negative sector, which stands for no place
  // on the volume, leaves it where it was.
  void Load(Program& program, std::uint64_t number) {
    inode = ReadXfsInode(program.disk, volume, number);
    notice.clear();
    name.clear();
    const XfsInodePlace place = LocateXfsInode(volume, number);
    if (place.sector >= 0 && place.sector != program.viewer.currentSector) ReadSector(program, place.sector, true);
    // An inode with problems still has its fork listed if its magic is right. With a wrong magic
    // the fork fields mean nothing, so the list is left empty.
    fork.Show(inode.problems.empty() || inode.magic == xfs::kInodeMagic ? ForkRows(program) : std::vector<ForkRow>{});
  }

  // Enter on a B+tree pointer: that block's list, with a way back up.
  void Descend(Program& program, const ForkRow& row) {
    std::vector<std::uint8_t> bytes;
    // On a failed read only the notice changes; the current list stays and another row can be
    // chosen.
    if (ReadXfsBlocks(program.disk, volume, row.number, 1, bytes) != kStatusOk) {
      notice = "Блок "_dos + Dec(row.number) + " не прочитан"_dos;
      return;
    }
    const XfsBmapBlock b = DecodeXfsBmapBlock(bytes, volume, row.number, inode.number);
    // The kUp row comes first in each block's list, and Enter on it is the way back to the list
    // above.
    std::vector<ForkRow> list = {{RowKind::kUp, 0, "  .. (назад)"_dos}};
    std::string head = "  Блок B+дерева "_dos + Dec(row.number) + ": " + GlyphText(bytes, {0, 4}) + ", уровень "_dos +
                       Dec(b.level) + ", записей "_dos + Dec(b.numRecs);
    if (b.crcCheck != CrcCheck::kNotChecked) head += ", КС "_dos + XfsCrcText(b.crc, b.computedCrc, b.crcCheck);
    list.push_back({RowKind::kText, 0, head});
    AddProblemRows(list, b.problems);
    // Level 0 is a leaf and holds extents; higher levels hold keys and pointers, whose rows can be
    // entered again. From a root of level 2, Enter leads to a block of level 1, and Enter there to
    // the extents at level 0.
    if (b.level == 0)
      AddExtentRows(list, volume, b.extents);
    else
      AddPointerRows(list, volume, b.keys, b.pointers);
    fork.Descend(std::move(list));
  }

  // F2: the file's contents to a host file, named as the entry it was reached from, else "inode-N".
  void Save(Program& program) {
    // Without the inode magic the fork cannot be taken for a file's map, so nothing is written and
    // the bell sounds.
    if (inode.magic != xfs::kInodeMagic) {
      Bell(program);
      return;
    }
    std::unique_ptr<ExtentSource> extents = ReadXfsFileExtents(program.disk, volume, inode);
    // An inode reached without a name, number 131 say, is offered as "inode-131". `extents` owns
    // the source and lives until SaveFile returns.
    note = SaveFile(program, SaveNameOfUtf8(name.empty() ? "inode-" + Dec(inode.number) : name), *extents);
  }
};

std::vector<std::string> HeadLines(const Program& program, const InodeScreen& s) {
  const XfsInode& n = s.inode;
  const XfsInodePlace place = LocateXfsInode(s.volume, n.number);
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  auto two = [&](std::string_view a, std::string va, std::string_view b, std::string vb) {
    lines.push_back(TwoFieldLine(a, va, b, vb));
  };
  two("Inode: ", Dec(n.number),
      "Место: ", "AG " + Dec(place.ag) + ", блок "_dos + Dec(place.agBlock) + ", № "_dos + Dec(place.index));
  two("Тип: ", TypeText(n), "Версия: ", Dec(n.version));
  two("Права: ", ExtPermissionText(n.mode) + " (" + OctalMode(n.mode) + ")", "Ссылок: ", Dec(n.nlink));
  two("UID: ", Dec(n.uid), "GID: ", Dec(n.gid));
  two("Размер: ", Dec(n.size), "Блоков: ", Dec(n.nblocks));
  two("Экстентов: ", Dec(n.nextents), "Экстентов атриб.: ", Dec(n.anextents));
  two("Данные: ", XfsForkFormatName(n.format), "Атрибуты: ", XfsForkFormatName(n.attrFormat));
  two("Смещение атриб.: ", Dec(n.forkOffset), "Поколение: ", Dec(n.generation));
  two("Изменён: ", XfsTimeText(n.modifyTime), "", "");
  two("Доступ: ", XfsTimeText(n.accessTime), "", "");
  two("Метаданные: ", XfsTimeText(n.changeTime), "", "");
  // Creation time, the big timestamp flag and the checksum exist only in the version 3 inode core,
  // so older inodes get no such lines.
  if (n.version == 3) {
    two("Создан: ", XfsTimeText(n.createTime), "", "");
    two("Большие времена: ", n.bigtime ? "да"_dos : "нет"_dos, "", "");
    two("Контрольная сумма: ", XfsCrcText(n.crc, n.computedCrc, n.crcCheck), "", "");
  }
  AddXfsProblemLines(lines, n.problems);
  // The text is in code page 866, one byte a character, so cutting by bytes cannot split a letter.
  if (!s.notice.empty()) lines.push_back((" " + s.notice).substr(0, kLineWidth));
  return lines;
}

std::vector<std::string> InodeLines(const Program& program, InodeScreen& s) {
  return HeadAndList(HeadLines(program, s), s.fork.selection,
                     [&](int i) { return s.fork.rows[static_cast<std::size_t>(i)].text; });
}

KeyOutcome Enter(Program& program, InodeScreen& s, XfsNext& next) {
  if (!s.fork.Selected()) return kStaysOpen;
  // A copy, because Ascend and Descend change the list the row was picked from.
  const ForkRow row = *s.fork.Selected();
  switch (row.kind) {
    case RowKind::kUp:
      s.fork.Ascend();
      return kStaysOpen;
    case RowKind::kNode:
      s.Descend(program, row);
      return kStaysOpen;
    case RowKind::kEntry:
      // The entry's name travels with the number so that the next inode screen can offer it for
      // F2.
      next = {XfsNext::kInode, row.number, 0, row.name};
      return ViewEnd::kClosed;
    case RowKind::kData: {
      // A negative sector means the block lies outside the volume; the notice says so and the
      // screen stays open.
      const SectorNumber sector = XfsFsBlockSector(s.volume, row.number);
      if (sector < 0) {
        s.notice = "Блок "_dos + Dec(row.number) + " за пределами тома"_dos;
        return kStaysOpen;
      }
      // A folder's extent opens as a directory block, with this inode's number as the expected
      // owner. For other inodes Enter goes to the raw sector instead.
      if (s.inode.IsDirectory()) {
        next = {XfsNext::kDirectory, row.number, s.inode.number};
        return ViewEnd::kClosed;
      }
      return JumpToSector(program, sector);
    }
    case RowKind::kText:
      break;
  }
  return kStaysOpen;
}

}  // namespace

ViewEnd RunXfsInodeScreen(Program& program, const XfsVolume& volume, std::uint64_t number, const std::string& name,
                          XfsNext& next) {
  InodeScreen screen{volume, {}};
  screen.Load(program, number);
  // Must come after Load, which clears the name.
  screen.name = name;
  // F6 opens the folder this inode is, or the one that holds its file.
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        // Set at each draw, because Ctrl-PgUp and Ctrl-PgDn change the inode while the screen
        // stays open.
        program.shown = Program::ShownFile{volume.firstSector, screen.inode.number};
        return WithNote(InodeLines(program, screen), screen.note);
      },
      [&](KeyCode key) -> KeyOutcome {
        // The list takes its movement keys first, and a key it uses goes no further.
        if (screen.fork.selection.Move(key)) return kStaysOpen;
        KeyOutcome end = kStaysOpen;
        const std::uint64_t n = screen.inode.number;
        if (key == kEnter) end = Enter(program, screen, next);
        if (key == kF2) screen.Save(program);
        // The test keeps the number from reaching 0: from inode 1 the key does nothing.
        if (key == kCtrlPgUp && n > 1) screen.Load(program, n - 1);
        if (key == kCtrlPgDn) screen.Load(program, n + 1);
        if (key == kShiftF5) end = AskXfsInode(program, next);
        return end;
      });
}

ViewEnd XfsInodeViewOfSector(Program& program) {
  const SectorNumber sector = program.viewer.currentSector;
  const XfsVolume* found = GeometryHolding<XfsVolume>(program.volumes, sector);
  // `agBlocks` is a divisor below, so it must not be 0.
  if (found && found->Valid() && found->agBlocks != 0) {
    // A copy, because the view opened below holds the volume by reference while it runs and should
    // not depend on the registry's entry.
    const XfsVolume volume = *found;
    // The sector's place: its block (AG and block within it) and the inodes that begin in it.
    const std::uint64_t byte = static_cast<std::uint64_t>(sector - volume.firstSector) * kSectorSize;
    // Counts blocks as they lie on the volume, groups packed one after another, which is why the
    // group comes from a division and not from splitting the bits of a block number. With
    // 4096-byte blocks, 1000 blocks a group and byte 4101632, `linear` is 1001: group 1, block 1,
    // and `inBlock` is 1536.
    const std::uint64_t linear = byte / volume.blockSize;
    const std::uint32_t ag = static_cast<std::uint32_t>(linear / volume.agBlocks);
    const std::uint32_t agBlock = static_cast<std::uint32_t>(linear % volume.agBlocks);
    const std::uint64_t inBlock = byte % volume.blockSize;
    // Rounds up to the first inode that begins at or after the sector's start. For 512-byte
    // sectors and `inBlock` 1536, 256-byte inodes give 1536 and 1792, indexes 6 and 7. Inodes of
    // 1024 bytes give 2048, already past the sector, so none is tried and the bell sounds.
    for (std::uint64_t at = (inBlock + volume.inodeSize - 1) / volume.inodeSize * volume.inodeSize;
         at < inBlock + kSectorSize && at < volume.blockSize; at += volume.inodeSize) {
      // `at - inBlock` turns the offset in the block into one in the sector already in the buffer.
      // A slot without the magic is skipped, so a later inode in the same sector can still be
      // found.
      if (ReadBe(program.sectorBuffer, xfs::kDiMagic.offset + (at - inBlock), 2) != xfs::kInodeMagic) continue;
      const std::uint32_t index = static_cast<std::uint32_t>(at / volume.inodeSize);
      return XfsInodeView(program, volume, XfsInodeNumber(volume, ag, agBlock, index));
    }
  }
  Bell(program);
  return ViewEnd::kClosed;
}

}  // namespace glim2
