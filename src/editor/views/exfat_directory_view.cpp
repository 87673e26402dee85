#include "editor/views/exfat_directory_view.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/directory_steps.h"
#include "editor/views/directory_view.h"
#include "editor/views/exfat_whole_set.h"
#include "editor/views/file_save_step.h"
#include "editor/views/list_selection.h"
#include "editor/views/view_steps.h"
#include "fs/exfat_entry_sets.h"
#include "fs/exfat_fields.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = " ────────────────────О─Г─Л─А─В─Л─Е─Н─И─Е───exFAT──────────────";
// Columns: mark, deleted mark, name (4-26), attributes (27-34), size (35-45),
// first cluster (46-56), NoFatChain "+" (59), date and time of the last change (61-79).
constexpr std::string_view kColumns = "   Имя                    Атрибуты     Размер    Кластер БЦ Изменён";
constexpr std::size_t kNameColumns = 20;

// A set that is no file is named by what it is.
std::string SetName(const ExFatEntrySet& set) {
  if (set.file) return set.name;
  switch (set.type | exfat::kInUse) {
    case exfat::kAllocationBitmap:
      return "Битовая карта"_dos;
    case exfat::kUpcaseTable:
      return "Таблица регистра"_dos;
    case exfat::kVolumeLabel:
      return "Метка: "_dos + set.name;
    default:
      return "Тип "_dos + HexByte(set.type) + "h";
  }
}

// "DD.MM.YYYY HH:MM:SS".
std::string TimeText(const ExFatTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", t.day, t.month, t.year, t.hour, t.minute, t.second);
  return text;
}

std::string RowText(const ExFatEntrySet& set, bool selected) {
  std::string name = SetName(set);
  if (name.size() > kNameColumns) name = name.substr(0, kNameColumns - 1) + "~";
  std::string text = std::string(" ") + (selected ? ">" : " ") + (set.Deleted() ? "*" : " ");
  text += LeftAligned(set.file ? "\"" + name + "\"" : "<" + name + ">", kNameColumns + 3);
  text += set.attributes ? AttributeText(static_cast<std::uint8_t>(*set.attributes)) : std::string(8, ' ');
  // A length of more than ten digits would run into the attributes.
  text += RightAligned(set.dataLength ? ByteCountText(*set.dataLength, 10) : "", 11);
  text += RightAligned(set.firstCluster ? DecimalText(*set.firstCluster) : "", 11);
  text += set.noFatChain ? (*set.noFatChain ? "  +" : "  -") : "   ";
  if (set.modified) text += " " + TimeText(*set.modified);
  return text.substr(0, kScreenColumns - 1);
}

// The entry sets of the sector shown, the last read on where the sector's
// end cuts it, and the one selected, whose first cluster Enter and
// Ctrl-Enter lead to; cluster 0 is a set with nothing allocated, which leads
// nowhere.
struct ExFatDirectoryScreen {
  explicit ExFatDirectoryScreen(Program& p) : program(p) {}
  Program& program;  // whose drive holds the rest of a set the sector cuts
  std::vector<ExFatEntrySet> sets;
  ListSelection selection{.page = kSectorSize / exfat::kEntrySize, .keys = {}};
  std::optional<EntryTarget> target;
  std::string note;

  void Read(const Sector& sector) {
    sets = ExFatEntrySets(sector);
    if (!sets.empty()) sets.back() = ExFatSetReadOn(program, sets.back());
    selection.Restart(static_cast<int>(sets.size()));
    Aim();
  }
  void Aim() {
    std::optional<std::uint32_t> cluster;
    if (!sets.empty()) cluster = sets[static_cast<std::size_t>(selection.selected)].firstCluster;
    target = cluster && *cluster >= 2 ? std::optional(EntryTarget{*cluster}) : std::nullopt;
  }
  // F2: the selected set, read whole where the sector cuts it, names its
  // data; the allocation bitmap and the up-case table are files of the
  // volume too, by their FAT chains, named as their rows. A set without data rings.
  KeyOutcome Save() {
    if (sets.empty()) return Bell(program), kStaysOpen;
    const ExFatEntrySet set = WholeExFatSet(program, sets, static_cast<std::size_t>(selection.selected));
    const std::uint8_t kind = set.type | exfat::kInUse;
    const bool volumeFile = kind == exfat::kAllocationBitmap || kind == exfat::kUpcaseTable;
    if (!(set.file || volumeFile) || !set.firstCluster || !set.dataLength) return Bell(program), kStaysOpen;
    ClusterFile file = ExFatStreamFile(*set.firstCluster, *set.dataLength,
                                       set.validDataLength.value_or(*set.dataLength), set.noFatChain.value_or(false),
                                       set.Deleted());
    note = SaveEntryFile(program, file, set.file ? SaveNameOfUtf16(set.nameUnits) : SaveNameOfCp866(SetName(set)));
    return kStaysOpen;
  }
};

}  // namespace

ViewEnd ExFatDirectoryView(Program& program) {
  ExFatDirectoryScreen screen{program};
  screen.Read(program.sectorBuffer);
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        ShowFolderSector(program);
        return WithNote(DirectoryLines(program, kRule, kColumns, screen.sets, screen.selection.selected, RowText),
                        screen.note);
      },
      [&](KeyCode key) { return key == kF2 ? screen.Save() : DirectoryKey(program, screen, key); });
}

}  // namespace glim2
