/*
 * Moves clamp to the list instead of wrapping, and the window shifts just enough to show the
 * selection.
 */
#include "editor/views/list_selection.h"

#include <algorithm>

namespace glim2 {

bool ListSelection::Move(KeyCode key) {
  if (key == kUp) {
    Select(selected - 1);
  } else if (key == kDown || (keys.tab && key == kTab)) {
    Select(selected + 1);
  } else if (keys.pages && (key == kPgUp || key == kPgDn)) {
    const int step = key == kPgUp ? -page : page;
    // Scrolled before Select, so the selection keeps its place in the window except near the ends.
    if (keys.pageScrolls) top = std::clamp(top + step, 0, std::max(count - page, 0));
    Select(selected + step);
  } else if (keys.ends && (key == kHome || key == kEnd)) {
    Select(key == kHome ? 0 : count - 1);
  } else {
    return false;
  }
  return true;
}

void ListSelection::Select(int row) {
  selected = std::clamp(row, 0, std::max(count - 1, 0));
  // Needs page >= 1, or the bounds cross. Page 5, top 0, row 7: top becomes 3.
  top = std::clamp(top, std::max(selected - page + 1, 0), selected);
}

void ListSelection::Restart(int rows) {
  count = rows;
  selected = top = 0;
}

int ListSelection::End() const { return std::min(count, top + page); }

}  // namespace glim2
