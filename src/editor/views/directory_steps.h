// The steps the two directory views (FAT and exFAT) share: their screen's
// frame, paging to the neighbouring sectors, and the keys that follow an
// entry's cluster.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/program.h"
#include "editor/views/view_end.h"

namespace glim2 {

// The screen of a directory view (FAT or exFAT): the title row, the view's
// rule and column titles (UTF-8 in the source), then one line a row, which
// `text` makes of the row and whether it is the one selected.
std::vector<std::string> DirectoryHead(const Program& program, std::string_view rule, std::string_view columns);
template <class Row, class Text>
std::vector<std::string> DirectoryLines(const Program& program, std::string_view rule, std::string_view columns,
                                        const std::vector<Row>& rows, int selected, Text text) {
  std::vector<std::string> lines = DirectoryHead(program, rule, columns);
  for (std::size_t i = 0; i < rows.size(); ++i) lines.push_back(text(rows[i], static_cast<int>(i) == selected));
  return lines;
}
// Ctrl-PgUp and Ctrl-PgDn of the directory views: reads the neighbouring
// sector inside the view, none before sector 0 or past the drive's end. True
// when it read (the view then shows the new sector from its first row).
bool PageToNeighbour(Program& program, KeyCode key);
// What Enter and Ctrl-Enter of a directory view lead to: an entry's cluster.
struct EntryTarget {
  std::uint32_t cluster = 0;
  bool directory = false;  // cluster 0 of a directory is the root directory
};
// Enter, Ctrl-Enter and Shift-F5 of the directory views, whose cluster
// numbers are read in the volume that holds the sector shown: Enter jumps to
// the target's first sector, Ctrl-Enter ends the view on its FAT entry in hex
// editing, Shift-F5 asks for a cluster. Without a layout, or a target for
// Enter and Ctrl-Enter, the view stays open.
KeyOutcome FollowEntry(Program& program, const std::optional<EntryTarget>& target, KeyCode key);
// For F6: the sector shown is one of its folder's own, in the volume that holds it.
void ShowFolderSector(Program& program);

// The keys of a directory view on `screen`, which reads the sector in the
// buffer (Read, the first row selected), keeps a ListSelection `selection`
// and names the `target` of Enter after each move (Aim).
template <class Screen>
KeyOutcome DirectoryKey(Program& program, Screen& screen, KeyCode key) {
  if (key == kCtrlPgUp || key == kCtrlPgDn) {
    if (PageToNeighbour(program, key)) screen.Read(program.sectorBuffer);
    return kStaysOpen;
  }
  if (!screen.selection.Move(key)) return FollowEntry(program, screen.target, key);
  screen.Aim();
  return kStaysOpen;
}

}  // namespace glim2
