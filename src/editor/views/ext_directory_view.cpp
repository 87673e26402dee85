/*
 * Shows one directory block as a scrolling list and hands the user's choice of inode back to the
 * caller. RunExtDirectoryScreen reads and decodes the block once, and DirectoryLines draws from
 * that decoded copy on each pass of the view. The screen opens no inode itself: it fills `next`
 * and closes, and when it closes without a choice `next` is left as the caller passed it.
 * ExtDirectoryViewOfSector comes in from the other side, from the sector shown to its volume and
 * block.
 */
#include "editor/views/ext_directory_view.h"

#include <optional>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_transfer.h"
#include "editor/views/ext_view_text.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "editor/volume_registry.h"
#include "fs/ext_directory.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = "────────────────────E─X─T───D─I─R─E─C─T─O─R─Y─────────────────────";
// Three head rows and a page of 23 - 3 = 20 entries fill rows 1 to 23; row 24 tells the block's
// kind or checksum, row 25 its problems.
constexpr int kLastListRow = 23;
constexpr int kHead = 3;
constexpr int kLineWidth = kScreenColumns - 1;

std::string KindText(const ExtDirBlock& d) {
  switch (d.kind) {
    case ExtDirBlockKind::kHtreeRoot:
      // The block stores the levels below the root, so 0 is shown as 1 level.
      return " Корень индекса htree: уровней "_dos + DecimalText(d.indirectLevels + 1u) + ", хеш "_dos +
             DecimalText(d.hashVersion) + ", элементов "_dos + DecimalText(d.count) + " из "_dos + DecimalText(d.limit);
    case ExtDirBlockKind::kHtreeNode:
      return " Узел индекса htree: элементов "_dos + DecimalText(d.count) + " из "_dos + DecimalText(d.limit);
    case ExtDirBlockKind::kEntries:
      break;
  }
  return d.hasTail
             ? " Контрольная сумма блока: "_dos + ExtCheckText(d.tailChecksum, d.computedChecksum, d.checksumCheck)
             : "";
}

struct DirectoryScreen {
  const ExtDirBlock block;
  ListSelection selection;
};

std::vector<std::string> DirectoryLines(const Program& program, const DirectoryScreen& s) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule), DosText(kExtEntryColumns)};
  const auto& entries = s.block.entries;
  for (int i = s.selection.top; i < s.selection.End(); ++i)
    lines.push_back(((i == s.selection.selected ? ">" : " ") + ExtEntryText(entries[static_cast<std::size_t>(i)]))
                        .substr(0, kLineWidth));
  if (entries.empty()) lines.push_back("   Элементов нет"_dos);
  while (lines.size() < kLastListRow) lines.emplace_back();
  // Pushed even when empty, so that the problems stay on the last row.
  lines.push_back(KindText(s.block).substr(0, kLineWidth));
  std::string problems;
  for (const std::string& p : s.block.problems) problems += " " + p;
  lines.push_back(problems.substr(0, kLineWidth));
  return lines;
}

}  // namespace

ViewEnd RunExtDirectoryScreen(Program& program, const ExtVolume& volume, std::uint64_t block,
                              const std::uint32_t* checksumSeed, ExtNext& next) {
  std::vector<std::uint8_t> bytes;
  if (ReadExtBlock(program.disk, volume, block, bytes) != kStatusOk) return ViewEnd::kClosed;
  const SectorNumber first = ExtBlockSector(volume, block);
  // The title row tells the block's sector unless the one shown lies inside it.
  if (ExtBlockOfSector(volume, program.viewer.currentSector) != static_cast<std::int64_t>(block))
    ReadSector(program, first, true);
  // Decoded from the bytes read above, not from the sector buffer. The selection is filled in
  // afterwards because its count comes from the decoded entries.
  DirectoryScreen screen{DecodeExtDirectoryBlock(bytes, volume, checksumSeed), {}};
  screen.selection = {.count = static_cast<int>(screen.block.entries.size()),
                      .page = kLastListRow - kHead,
                      .keys = {.tab = true, .pages = true, .ends = true}};
  // For F6: the folder its "." names, else the folder whose blocks hold this one.
  ShownRestorer restorer{program};
  // The block's own sector stands in first; the loop below replaces it when a live "." with a
  // nonzero inode is found, which an htree node or a later block of a folder does not have.
  program.shown = Program::ShownFile{volume.firstSector, static_cast<std::uint64_t>(first), true};
  for (const ExtDirEntry& e : screen.block.entries)
    if (e.name == "." && e.inode != 0 && !e.deleted) program.shown = Program::ShownFile{volume.firstSector, e.inode};
  return RunView(
      program, [&] { return DirectoryLines(program, screen); },
      [&](KeyCode key) -> KeyOutcome {
        if (screen.selection.Move(key)) return kStaysOpen;
        if (key == kShiftF5) {
          // 2 is the inode of the root directory on ext.
          std::optional<std::uint32_t> asked = AskInodeNumber(program, 2);
          if (!asked) return kStaysOpen;
          next = {ExtNext::kInode, *asked};
          return ViewEnd::kClosed;
        }
        if (key != kEnter || screen.block.entries.empty()) return kStaysOpen;
        const ExtDirEntry& e = screen.block.entries[static_cast<std::size_t>(screen.selection.selected)];
        // Inode 0 marks an entry that names no file, so there is nothing to open.
        if (e.inode == 0) return kStaysOpen;
        // The name travels with the number because an inode does not hold its own name.
        next = {ExtNext::kInode, e.inode, false, 0, e.name};
        return ViewEnd::kClosed;
      });
}

bool ExtDirectoryViewOfSector(Program& program, ViewEnd& end) {
  const ExtVolume* volume = GeometryHolding<ExtVolume>(program.volumes, program.viewer.currentSector);
  if (!volume || !volume->Valid()) return false;
  // A copy, so that a change to program.volumes while the view runs cannot pull the volume from
  // under it.
  const ExtVolume copy = *volume;
  end =
      ExtDirectoryView(program, copy, static_cast<std::uint64_t>(ExtBlockOfSector(copy, program.viewer.currentSector)));
  return true;
}

}  // namespace glim2
