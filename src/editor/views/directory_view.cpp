#include "editor/views/directory_view.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/directory_steps.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/directory_entry.h"

namespace glim2 {
namespace {

constexpr std::string_view kAttributeLetters = "rhslda++";
constexpr std::string_view kRule = " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е────────────────────";
constexpr std::string_view kColumns = "                          Нач.кластер    Размер";

std::string EntryRow(const FatDirectoryEntry& e, bool selected) {
  std::string name = e.name;
  if (e.Deleted()) name[0] = '*';
  return std::string(" ") + (selected ? ">" : " ") + "\"" + name + "." + e.extension + "\" " +
         AttributeText(e.attributes) + RightAligned(DecimalText(e.firstCluster), 12) +
         RightAligned(DecimalText(e.size), 10);
}

// The entries of the sector shown and the one selected. Enter and Ctrl-Enter
// lead to the entry selected last: a sector paged to without entries keeps
// the one before; none until a sector with entries was shown.
struct DirectoryScreen {
  std::vector<FatDirectoryEntry> entries;
  ListSelection selection{.page = dirent::kEntriesPerSector, .keys = {}};
  std::optional<EntryTarget> target;

  void Read(const Sector& sector) {
    entries = FatDirectoryEntries(sector);
    selection.Restart(static_cast<int>(entries.size()));
    Aim();
  }
  void Aim() {
    if (entries.empty()) return;
    const FatDirectoryEntry& e = entries[static_cast<std::size_t>(selection.selected)];
    target = EntryTarget{e.firstCluster, e.Directory()};
  }
};

}  // namespace

std::string AttributeText(std::uint8_t attributes) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    text += attributes & 1 << bit ? kAttributeLetters[bit] : '-';
  }
  return text;
}

ViewEnd DirectoryView(Program& program) {
  DirectoryScreen screen;
  screen.Read(program.sectorBuffer);
  return RunView(
      program,
      [&] { return DirectoryLines(program, kRule, kColumns, screen.entries, screen.selection.selected, EntryRow); },
      [&](KeyCode key) { return DirectoryKey(program, screen, key); });
}

}  // namespace glim2
