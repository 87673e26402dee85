// The lines of a view whose fields stand above a list with a selection: the
// list takes the rows the fields leave (which may change with what is shown),
// the selected row marked ">", every row cut to the screen.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "editor/views/list_selection.h"
#include "term/console.h"

namespace glim2 {

// The last screen row a view's list may take, as the ext inode view's list does.
constexpr int kLastListRow = kScreenRows;

// `head`, then the window of the list; `rowText(i)` is row i's text. The
// window is fitted to the rows left, so that the next key pages by them.
template <class RowText>
std::vector<std::string> HeadAndList(std::vector<std::string> head, ListSelection& selection, RowText rowText) {
  selection.page = std::max(1, kLastListRow - static_cast<int>(head.size()));
  selection.Select(selection.selected);
  for (int i = selection.top; i < selection.End(); ++i)
    head.push_back(((i == selection.selected ? ">" : " ") + rowText(i)).substr(0, kScreenColumns - 1));
  return head;
}

}  // namespace glim2
