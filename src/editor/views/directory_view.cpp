#include "editor/views/directory_view.h"

#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/tools/cluster_navigation.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/view_steps.h"
#include "fs/directory_entry.h"
#include "fs/volume_layout.h"

namespace glim2 {
namespace {

constexpr std::string_view kAttributeLetters = "rhslda++";
constexpr std::string_view kRule = " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е────────────────────";
constexpr std::string_view kColumns = "                          Нач.кластер    Размер";

std::uint32_t FirstCluster(const Sector& s, int entry) {
  return ReadLe(s, dirent::InEntry(entry, dirent::kClusterHigh)) << 16 |
         ReadLe(s, dirent::InEntry(entry, dirent::kClusterLow));
}

std::string EntryRow(const Sector& s, int entry, bool selected) {
  std::string name = GlyphText(s, dirent::InEntry(entry, dirent::kName));
  if (static_cast<std::uint8_t>(name[0]) == dirent::kDeletedMark) name[0] = '*';
  auto attributes = static_cast<std::uint8_t>(ReadLe(s, dirent::InEntry(entry, dirent::kAttributes)));
  return std::string(" ") + (selected ? ">" : " ") + "\"" + name + "." +
         GlyphText(s, dirent::InEntry(entry, dirent::kExtension)) + "\" " + AttributeText(attributes) +
         RightAligned(DecimalText(FirstCluster(s, entry)), 12) +
         RightAligned(DecimalText(ReadLe(s, dirent::InEntry(entry, dirent::kSize))), 10);
}

struct DirectoryRows {
  std::vector<std::string> lines;  // the whole screen
  int rowCount = 0;
  bool selectedShown = false;  // a row numbered `selectedRow` was drawn
  std::uint32_t selectedCluster = 0;
  bool selectedDirectory = false;
};

DirectoryRows DirectoryLines(const Program& program, int selectedRow) {
  DirectoryRows rows;
  rows.lines = {ViewTitle(program), Cp866FromUtf8(kRule), Cp866FromUtf8(kColumns)};
  const Sector& s = program.sectorBuffer;
  for (int entry = 0; entry < dirent::kEntriesPerSector; ++entry) {
    if (ReadLe(s, dirent::InEntry(entry, dirent::kAttributes)) == dirent::kLongNameAttributes) continue;
    bool selected = ++rows.rowCount == selectedRow;
    if (selected) {
      rows.selectedShown = true;
      rows.selectedCluster = FirstCluster(s, entry);
      rows.selectedDirectory = ReadLe(s, dirent::InEntry(entry, dirent::kAttributes)) & dirent::kDirectoryAttribute;
    }
    rows.lines.push_back(EntryRow(s, entry, selected));
  }
  return rows;
}

}  // namespace

std::string AttributeText(std::uint8_t attributes) {
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    text += attributes & 1 << bit ? kAttributeLetters[bit] : '-';
  }
  return text;
}

void DirectoryView(Program& program) {
  int selectedRow = 1;
  int rowCount = 0;
  bool haveCluster = false;  // no row shown since the view opened: Enter has no target
  std::uint32_t selectedCluster = 0;
  bool selectedDirectory = false;
  RunView(
      program,
      [&] {
        DirectoryRows rows = DirectoryLines(program, selectedRow);
        rowCount = rows.rowCount;
        if (rows.selectedShown) {
          haveCluster = true;
          selectedCluster = rows.selectedCluster;
          selectedDirectory = rows.selectedDirectory;
        }
        return rows.lines;
      },
      [&](KeyCode key) {
        if (MoveInDirectory(program, key, selectedRow, rowCount)) return false;
        // Cluster numbers are read in the volume that holds the sector shown.
        const DrawnVolume volume = VolumeAt(program, program.viewer.currentSector);
        const bool valid = volume.layout.Valid();
        switch (key) {
          case kEnter:
            if (valid && haveCluster)
              JumpToSector(program, EntryFirstSector(volume, selectedCluster, selectedDirectory));
            return valid && haveCluster;
          case kCtrlEnter:
            if (valid && haveCluster) MoveToFatEntry(program, FatEntryOf(volume.layout, selectedCluster));
            return valid && haveCluster;
          case kShiftF5:
            return valid && AskClusterAndJump(program, volume.layout);
          default:
            return false;
        }
      });
}

}  // namespace glim2
