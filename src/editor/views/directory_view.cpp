#include "editor/views/directory_view.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/cp866.h"
#include "base/number_format.h"
#include "disk/sector_peek.h"
#include "editor/views/directory_steps.h"
#include "editor/views/drawn_volumes.h"
#include "editor/views/file_save_step.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/directory_entry.h"
#include "fs/fat_chain.h"
#include "fs/long_names.h"

namespace glim2 {
namespace {

constexpr std::string_view kAttributeLetters = "rhslda++";
constexpr std::string_view kRule = " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е────────────────────";
constexpr std::string_view kColumns = "                          Нач.кластер    Размер";
// The long name stands in columns 49 to 79; a longer one ends in "~" in column 79.
constexpr std::size_t kLongNameColumn = 49;
constexpr std::size_t kLongNameWidth = 31;
// A set of 20 parts before the sector's first entries begins two sectors back.
constexpr std::int64_t kSectorsBefore = 2;
// The FAT entries looked through for the cluster before a directory's: 4 MiB of FAT32.
constexpr std::uint64_t kPreviousClusterSearch = std::uint64_t{1} << 20;

// An entry with the long name of its set, when it has one.
struct EntryRowData {
  FatDirectoryEntry entry;
  std::optional<LongName> longName;
};

// The short name as a host file is called: "NAME.EXT", each part in lower
// case where byte 0Ch says so; a deleted one has lost its first character.
std::string ShortSaveName(const FatDirectoryEntry& e) {
  auto trimmed = [](std::string text) { return text.erase(text.find_last_not_of(' ') + 1); };
  auto lower = [](std::string text, bool lowered) {
    if (lowered)
      for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  std::string name = lower(trimmed(e.name), e.caseFlags & dirent::kLowerCaseName);
  const std::string extension = lower(trimmed(e.extension), e.caseFlags & dirent::kLowerCaseExtension);
  if (!name.empty() && e.Deleted()) name[0] = '_';
  // 05h stands for a first character E5h, which would mark the entry deleted.
  if (!name.empty() && name[0] == 0x05) name[0] = static_cast<char>(dirent::kDeletedMark);
  return extension.empty() ? name : name + "." + extension;
}

std::string EntryRow(const EntryRowData& row, bool selected) {
  const FatDirectoryEntry& e = row.entry;
  std::string name = e.name;
  if (e.Deleted()) name[0] = '*';
  std::string text = std::string(" ") + (selected ? ">" : " ") + "\"" + name + "." + e.extension + "\" " +
                     AttributeText(e.attributes) + RightAligned(DecimalText(e.firstCluster), 12) +
                     RightAligned(DecimalText(e.size), 10);
  // Without a long name, a short one in lower case stands in its column as it is called.
  const bool lowered = e.caseFlags & (dirent::kLowerCaseName | dirent::kLowerCaseExtension);
  if (!row.longName && !lowered) return text;
  std::string longName = row.longName ? SaveNameOfUtf16(*row.longName).shown : SaveNameOfCp866(ShortSaveName(e)).shown;
  if (longName.size() > kLongNameWidth) longName = longName.substr(0, kLongNameWidth - 1) + "~";
  return LeftAligned(text, kLongNameColumn - 1) + longName;
}

// The name F2 offers: the long one, else the short one.
SaveName SaveNameOf(const EntryRowData& row) {
  return row.longName ? SaveNameOfUtf16(*row.longName) : SaveNameOfCp866(ShortSaveName(row.entry));
}

// The entries of the sector shown and the one selected. Enter and Ctrl-Enter
// lead to the entry selected last: a sector paged to without entries keeps
// the one before; none until a sector with entries was shown.
// A long name's set may begin in the sectors before the one shown: they are
// read for it, the current sector staying where it is.
constexpr std::uint8_t kVolumeLabelAttribute = 0x08;

struct DirectoryScreen {
  Program& program;
  std::vector<EntryRowData> entries = {};
  ListSelection selection{.page = dirent::kEntriesPerSector, .keys = {}};
  std::optional<EntryTarget> target = {};
  std::string note = {};

  void Read(const Sector& sector) {
    entries.clear();
    std::vector<std::uint8_t> before = SectorsBefore();
    std::vector<std::optional<LongName>> longNames = LongNamesOf(before, sector);
    std::vector<FatDirectoryEntry> shortEntries = FatDirectoryEntries(sector);
    for (std::size_t i = 0; i < shortEntries.size(); ++i) entries.push_back({shortEntries[i], longNames[i]});
    selection.Restart(static_cast<int>(entries.size()));
    Aim();
  }
  // A volume label names no cluster, nor does 0 or 1 anywhere but in "..",
  // whose 0 is the root directory.
  static bool NamesCluster(const FatDirectoryEntry& e) {
    if (e.attributes & kVolumeLabelAttribute) return false;
    return e.firstCluster >= 2 || (e.firstCluster == 0 && e.Directory() && e.name == "..      ");
  }
  void Aim() {
    if (entries.empty()) return;
    target.reset();
    const FatDirectoryEntry& e = Selected().entry;
    if (NamesCluster(e)) target = EntryTarget{e.firstCluster, e.Directory()};
  }
  const EntryRowData& Selected() const { return entries[static_cast<std::size_t>(selection.selected)]; }
  // The directory's sectors before the one shown: the drive's, or at the
  // first sector of a cluster the last ones of the cluster before it in the
  // chain, which need not lie next to it.
  std::vector<std::uint8_t> SectorsBefore() const {
    SectorNumber end = program.viewer.currentSector;
    std::int64_t most = kSectorsBefore;
    const VolumeLayout layout = VolumeAt(program, end).layout;
    if (layout.Valid() && layout.kind != kExFat && layout.sectorsPerCluster != 0 &&
        end >= ClusterFirstSector(layout, 2) && (end - layout.clusterBase) % layout.sectorsPerCluster == 0) {
      auto cluster = static_cast<std::uint32_t>((end - layout.clusterBase) / layout.sectorsPerCluster);
      FatReader fat(program.disk, program.drive.totalSectors, layout);
      if (std::optional<std::uint32_t> previous = PreviousInChain(fat, cluster, kPreviousClusterSearch)) {
        end = ClusterFirstSector(layout, *previous + 1);
        most = std::min<std::int64_t>(most, layout.sectorsPerCluster);
      }
    }
    std::vector<std::uint8_t> bytes;
    for (std::int64_t n = std::min<std::int64_t>(most, end); n > 0; --n) {
      bytes.resize(static_cast<std::size_t>(n) * kSectorSize);
      if (PeekSectors(program.disk, program.drive.totalSectors, end - n, static_cast<std::uint32_t>(n), bytes.data()) ==
          kStatusOk)
        return bytes;
    }
    return {};
  }
  KeyOutcome Save() {
    if (entries.empty()) return kStaysOpen;
    const FatDirectoryEntry& e = Selected().entry;
    // An empty file has no cluster and still saves, as a file of 0 bytes.
    if (!NamesCluster(e) &&
        !(e.firstCluster == 0 && e.size == 0 && !e.Directory() && !(e.attributes & kVolumeLabelAttribute))) {
      Bell(program);
      return kStaysOpen;
    }
    note = SaveEntryFile(program, FatEntryFile(e.firstCluster, e.size, e.Directory(), e.Deleted()),
                         SaveNameOf(Selected()));
    return kStaysOpen;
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
  DirectoryScreen screen{program};
  screen.Read(program.sectorBuffer);
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        ShowFolderSector(program);
        return WithNote(DirectoryLines(program, kRule, kColumns, screen.entries, screen.selection.selected, EntryRow),
                        screen.note);
      },
      [&](KeyCode key) { return key == kF2 ? screen.Save() : DirectoryKey(program, screen, key); });
}

}  // namespace glim2
