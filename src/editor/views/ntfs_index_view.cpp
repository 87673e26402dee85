#include "editor/views/ntfs_index_view.h"

#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/views/list_selection.h"
#include "editor/views/ntfs_volume_access.h"
#include "editor/views/view_steps.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = " ─────────────────────────I─N─D─E─X───N─O─D─E──────────────────────────";
constexpr std::string_view kListTitle = " ──────Запись─Посл.─Имя────────────────────────Размер─Флаги────VCN узла─";
constexpr int kLastListRow = 24;  // row 25 tells the selected name in full
constexpr int kNameWidth = 26;
constexpr int kLineWidth = kScreenColumns - 1;

std::string Line(std::string_view label, const std::string& value) { return DosText(label) + value; }

// The index shown: an INDX record's or a root's head lines, its node, and
// where its sub-nodes lie.
struct IndexScreen {
  std::vector<std::string> head;
  std::vector<std::string> problems;
  NtfsIndexNode node;
  ListSelection selection{.keys = {.pages = true, .ends = true}};
  NtfsAccess access;
  std::optional<NtfsRecord> directory;  // whose $INDEX_ALLOCATION holds the sub-nodes
  std::string notice;
};

std::vector<std::string> NodeLines(const NtfsIndexNode& n) {
  return {Line("   Смещение элементов: ", DecimalText(n.entriesOffset)),
          Line("        Длина индекса: ", DecimalText(n.indexLength)),
          Line("             Выделено: ", DecimalText(n.allocatedSize)),
          Line("           Флаги узла: ", HexByte(n.flags) + (n.flags & 1 ? " (есть подузлы)"_dos : ""))};
}

std::string FlagsText(const NtfsIndexEntry& e) {
  std::string text;
  if (e.subNode) text += "узел"_dos;
  if (e.Last()) text += text.empty() ? "посл."_dos : " посл."_dos;
  return text;
}

// The file columns: none on the last entry, "?" where the header was lost.
std::string FileText(const NtfsIndexEntry& e, std::string number) {
  if (e.headerLost) return "?";
  return e.key || !e.Last() ? number : "";
}

std::string EntryRow(const NtfsIndexEntry& e, bool selected) {
  std::string name = e.key ? "\"" + e.key->name + "\"" : std::string();
  if (static_cast<int>(name.size()) > kNameWidth) name = name.substr(0, kNameWidth - 1) + "~";
  std::string row = std::string(" ") + (selected ? ">" : " ") + (e.deleted ? "*" : " ") +
                    RightAligned(FileText(e, DecimalText(e.file.record)), 10) + " " +
                    RightAligned(FileText(e, DecimalText(e.file.sequence)), 5) + " " + LeftAligned(name, kNameWidth) +
                    RightAligned(e.key ? DecimalText(e.key->dataSize) : "", 8) + " " + LeftAligned(FlagsText(e), 10) +
                    RightAligned(e.subNode ? DecimalText(static_cast<std::uint64_t>(*e.subNode)) : "", 9);
  return row.substr(0, kLineWidth);
}

// The rows above the list: the title, the head, the problems, the list's title.
std::vector<std::string> HeadLines(const Program& program, const IndexScreen& s) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  lines.insert(lines.end(), s.head.begin(), s.head.end());
  std::vector<std::string> problems = s.problems;
  problems.insert(problems.end(), s.node.problems.begin(), s.node.problems.end());
  if (!s.notice.empty()) problems.push_back(s.notice);
  for (const std::string& p : problems) lines.push_back((" " + p).substr(0, kLineWidth));
  lines.push_back(DosText(kListTitle));
  return lines;
}

std::vector<std::string> IndexLines(const Program& program, const IndexScreen& s) {
  std::vector<std::string> lines = HeadLines(program, s);
  const ListSelection& list = s.selection;
  for (int i = list.top; i < list.End(); ++i)
    lines.push_back(EntryRow(s.node.entries[static_cast<std::size_t>(i)], i == list.selected));
  if (s.node.entries.empty()) return lines;
  while (static_cast<int>(lines.size()) < kLastListRow) lines.emplace_back();
  const NtfsIndexEntry& e = s.node.entries[static_cast<std::size_t>(list.selected)];
  if (e.key) lines.push_back(("  Имя: \""_dos + e.key->name + "\"").substr(0, kLineWidth));
  return lines;
}

// The list takes the rows the head leaves up to kLastListRow, which itself
// stays blank above the name.
void StartList(const Program& program, IndexScreen& s) {
  s.selection.Restart(static_cast<int>(s.node.entries.size()));
  s.selection.page = std::max(1, kLastListRow - 1 - static_cast<int>(HeadLines(program, s).size()));
}

// The folder record named `number`, read through the runs of $MFT.
std::optional<NtfsRecord> FolderRecord(Program& program, NtfsAccess& access, std::uint64_t number) {
  std::string problem;
  std::vector<SectorNumber> sectors = access.RecordSectors(program, number, problem);
  if (sectors.empty()) return std::nullopt;
  return DecodeNtfsRecord(ReadNtfsRecord(program, sectors).bytes, access.ClusterCount());
}

// The directory whose index holds the node: the parent named in an entry's key.
std::optional<NtfsRecord> DirectoryOf(Program& program, IndexScreen& s) {
  for (const NtfsIndexEntry& e : s.node.entries)
    if (e.key && !e.deleted) return FolderRecord(program, s.access, e.key->parent.record);
  return std::nullopt;
}

// The runs of a folder record's index allocation.
const NtfsAttribute* IndexAllocation(const NtfsRecord& folder) {
  const NtfsAttribute* allocation = nullptr;
  for (const NtfsAttribute& a : folder.attributes)
    if (a.type == ntfs_type::kIndexAllocation && a.nonResident) allocation = &a;
  return allocation;
}

// The drive sectors of `count` bytes of the allocation from the node at
// `vcn` on, counted in clusters, or in 512-byte blocks where an index record
// is smaller than a cluster; empty where the runs do not hold them.
std::vector<SectorNumber> NodeSectors(const NtfsAccess& access, const NtfsAttribute* allocation, std::int64_t vcn,
                                      std::uint64_t count) {
  const NtfsPlace& place = *access.place;
  const std::uint64_t unit =
      access.IndexRecordBytes() < place.geometry.clusterBytes ? 512 : place.geometry.clusterBytes;
  if (!allocation || vcn < 0 || static_cast<std::uint64_t>(vcn) >= (std::uint64_t{1} << 48)) return {};
  return StreamSectors(place, allocation->runs.runs, static_cast<std::uint64_t>(vcn) * unit, count);
}

// Ctrl-Enter: the node below the entry.
KeyOutcome GoDown(Program& program, IndexScreen& s, const NtfsIndexEntry& e) {
  if (!e.subNode || !s.access.place) return kStaysOpen;
  if (!s.directory) s.directory = DirectoryOf(program, s);
  std::vector<SectorNumber> sectors =
      NodeSectors(s.access, s.directory ? IndexAllocation(*s.directory) : nullptr, *e.subNode, kSectorSize);
  if (sectors.empty()) {
    s.notice = "Подузла нет в отрезках $INDEX_ALLOCATION каталога"_dos;
    Bell(program);
    return kStaysOpen;
  }
  return JumpToSector(program, sectors.front());
}

KeyOutcome IndexKey(Program& program, IndexScreen& s, KeyCode key) {
  s.notice.clear();
  if (s.selection.Move(key) || s.node.entries.empty()) return kStaysOpen;
  const NtfsIndexEntry& e = s.node.entries[static_cast<std::size_t>(s.selection.selected)];
  if (key == kCtrlEnter) return GoDown(program, s, e);
  if (key != kEnter || (!e.key && e.Last())) return kStaysOpen;
  if (e.headerLost) {
    s.notice = "Заголовок элемента затёрт: запись файла неизвестна"_dos;
    Bell(program);
    return kStaysOpen;
  }
  std::string problem;
  std::vector<SectorNumber> sectors = s.access.RecordSectors(program, e.file.record, problem);
  if (!sectors.empty()) return JumpToSector(program, sectors.front());
  s.notice = problem;
  Bell(program);
  return kStaysOpen;
}

// `folder`: the record whose index this is, for F6 to open.
ViewEnd RunIndexView(Program& program, IndexScreen& screen, std::optional<std::uint64_t> folder) {
  StartList(program, screen);
  ShownRestorer restorer{program};
  program.shown.reset();
  // Without a folder told, the one whose $INDEX_ALLOCATION holds the node.
  if (screen.access.place)
    program.shown = folder ? Program::ShownFile{screen.access.place->bootSector, *folder}
                           : Program::ShownFile{screen.access.place->bootSector,
                                                static_cast<std::uint64_t>(program.viewer.currentSector), true};
  return RunView(
      program, [&] { return IndexLines(program, screen); },
      [&](KeyCode key) { return IndexKey(program, screen, key); });
}

// An index record larger than a cluster may lie in clusters apart: the
// sectors of the record that begins at `first`, through the runs of the
// folder whose allocation places its VCN there (a folder its entries name as
// their parent); none when no such folder is found.
std::optional<std::vector<SectorNumber>> RecordThroughFolder(Program& program, IndexScreen& s,
                                                             const NtfsIndexRecord& record, SectorNumber first) {
  std::set<std::uint64_t> tried;
  for (const NtfsIndexEntry& e : record.node.entries) {
    if (!e.key || !tried.insert(e.key->parent.record).second) continue;
    std::optional<NtfsRecord> folder = FolderRecord(program, s.access, e.key->parent.record);
    if (!folder) continue;
    std::vector<SectorNumber> sectors =
        NodeSectors(s.access, IndexAllocation(*folder), record.vcn, s.access.IndexRecordBytes());
    if (sectors.empty() || sectors.front() != first) continue;
    s.directory = std::move(folder);
    return sectors;
  }
  return std::nullopt;
}

}  // namespace

ViewEnd NtfsIndexView(Program& program) {
  IndexScreen screen;
  const SectorNumber first = program.viewer.currentSector;
  screen.access = NtfsAccessAt(program, first);
  ReadRecord read =
      ReadNtfsRecord(program, ConsecutiveSectors(program, first, screen.access.IndexRecordBytes() / kSectorSize));
  NtfsIndexRecord record = DecodeIndexRecord(read.bytes);
  std::string spread;
  if (screen.access.place && screen.access.IndexRecordBytes() > screen.access.place->geometry.clusterBytes) {
    if (std::optional<std::vector<SectorNumber>> sectors = RecordThroughFolder(program, screen, record, first)) {
      if (*sectors != read.sectors) {
        read = ReadNtfsRecord(program, std::move(*sectors));
        record = DecodeIndexRecord(read.bytes);
      }
    } else {
      spread = "Каталог записи не найден: её кластеры прочитаны подряд"_dos;
    }
  }
  screen.head = {Line("            Сигнатура: ", "\"" + record.signature + "\""),
                 Line("                  LSN: ", DecimalText(record.lsn)),
                 Line("           VCN записи: ", DecimalText(static_cast<std::uint64_t>(record.vcn)))};
  std::vector<std::string> node = NodeLines(record.node);
  screen.head.insert(screen.head.end(), node.begin(), node.end());
  screen.problems = read.problems;
  if (!spread.empty()) screen.problems.push_back(spread);
  screen.node = std::move(record.node);
  // The folder is the parent its entries' keys name.
  std::optional<std::uint64_t> folder;
  for (const NtfsIndexEntry& e : screen.node.entries)
    if (e.key && !e.deleted) {
      folder = e.key->parent.record;
      break;
    }
  return RunIndexView(program, screen, folder);
}

ViewEnd IndexRootView(Program& program, const NtfsIndexRoot& root, const NtfsRecord& directory) {
  IndexScreen screen;
  screen.access = NtfsAccessAt(program, program.viewer.currentSector);
  std::string_view type = NtfsAttributeName(root.indexedType);
  screen.head = {Line("  Корень индекса записи: ", DecimalText(directory.recordNumber)),
                 Line("     Индексируемый тип: ", HexDigits(root.indexedType, 2) + " " + std::string(type)),
                 Line(" Размер записи индекса: ", DecimalText(root.recordBytes))};
  std::vector<std::string> node = NodeLines(root.node);
  screen.head.insert(screen.head.end(), node.begin(), node.end());
  screen.node = root.node;
  screen.directory = directory;
  return RunIndexView(program, screen, directory.recordNumber);
}

}  // namespace glim2
