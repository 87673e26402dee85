// The selected row of a list view and the window of rows that shows it, as
// every view with a selection keeps them. Rows count from 0; a view that
// numbers them from 1 adds the 1 where it shows the number.
#pragma once
#include "term/keys.h"

namespace glim2 {

// The keys a list takes besides Up and Down.
struct ListKeys {
  bool tab = false;          // Tab moves down as Down does
  bool pages = false;        // PgUp and PgDn move the selection a page
  bool pageScrolls = false;  // ... and the window a page with it
  bool ends = false;         // Home and End: the first and the last row
};

struct ListSelection {
  int count = 0;  // rows in the list
  int page = 1;   // rows the window shows
  ListKeys keys;
  int selected = 0;
  int top = 0;  // the first row the window shows

  // Acts on a key of the list; false for any other key.
  bool Move(KeyCode key);
  // Selects `row`, brought within the list; the window follows it.
  void Select(int row);
  // A list of `rows` rows now, the first one selected.
  void Restart(int rows);
  // The row after the last one the window shows.
  int End() const;
};

}  // namespace glim2
