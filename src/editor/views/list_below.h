// The lines of a view whose fields stand above a list with a selection: the
// list takes the rows the fields leave (which may change with what is shown),
// the selected row marked ">", every row cut to the screen; and a list
// that Enter may take down into a row's block and back.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "editor/views/list_selection.h"
#include "term/console.h"

namespace glim2 {

// The last screen row a view's list may take, as the ext inode view's list does.
constexpr int kListBelowLastRow = kScreenRows;

// `head`, then the window of the list; `rowText(i)` is row i's text. The
// window is fitted to the rows left, so that the next key pages by them.
template <class RowText>
std::vector<std::string> HeadAndList(std::vector<std::string> head, ListSelection& selection, RowText rowText) {
  selection.page = std::max(1, kListBelowLastRow - static_cast<int>(head.size()));
  selection.Select(selection.selected);
  for (int i = selection.top; i < selection.End(); ++i)
    head.push_back(((i == selection.selected ? ">" : " ") + rowText(i)).substr(0, kScreenColumns - 1));
  return head;
}

// A list whose rows Enter may replace by those of a row's block, with the
// way back up: the lists it went down from, each restored as it was left.
template <class Row>
struct NestedList {
  std::vector<Row> rows;
  std::vector<std::vector<Row>> above;
  ListSelection selection{.keys = {.tab = true, .pages = true, .ends = true}};

  // A new list at the top, the first row selected.
  void Show(std::vector<Row> list) {
    above.clear();
    Replace(std::move(list));
  }
  void Descend(std::vector<Row> list) {
    above.push_back(std::move(rows));
    Replace(std::move(list));
  }
  void Ascend() {
    if (above.empty()) return;
    Replace(std::move(above.back()));
    above.pop_back();
  }
  const Row* Selected() const { return rows.empty() ? nullptr : &rows[static_cast<std::size_t>(selection.selected)]; }

 private:
  void Replace(std::vector<Row> list) {
    rows = std::move(list);
    selection.Restart(static_cast<int>(rows.size()));
  }
};

}  // namespace glim2
