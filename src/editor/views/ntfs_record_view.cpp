#include "editor/views/ntfs_record_view.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "editor/views/file_save_step.h"
#include "editor/views/list_selection.h"
#include "editor/views/ntfs_index_view.h"
#include "editor/views/ntfs_volume_access.h"
#include "editor/views/view_steps.h"
#include "fs/ntfs_cluster_use.h"
#include "fs/ntfs_compressed_stream.h"
#include "fs/ntfs_fields.h"
#include "fs/ntfs_file.h"
#include "fs/ntfs_index.h"
#include "fs/ntfs_stream_extents.h"

namespace glim2 {
namespace {

constexpr std::string_view kRule = " ──────────────────────M─F─T───R─E─C─O─R─D──────────────────────";
constexpr std::string_view kListTitle = " ─Тип─Атрибут────────────────Имя──────────────Хранение──────Размер─";
constexpr int kListRows = 5;
constexpr int kLineWidth = kScreenColumns - 1;
constexpr int kHalf = 36;

// Two fields a row: label and value in each half.
std::string Pair(std::string_view left, const std::string& leftValue, std::string_view right = {},
                 const std::string& rightValue = {}) {
  std::string row = LeftAligned(DosText(left) + leftValue, kHalf);
  if (!right.empty()) row += DosText(right) + rightValue;
  return row;
}

std::string FlagsText(const NtfsRecord& r) {
  std::string words = r.InUse() ? "занята"_dos : "свободна"_dos;
  if (r.Directory()) words += ", каталог"_dos;
  return HexWord(r.flags) + " (" + words + ")";
}

std::vector<std::string> HeaderLines(const NtfsRecord& r) {
  const std::string base = r.BaseRecord() ? "0"_dos : ReferenceText(r.base);
  return {Pair("          Сигнатура: ", "\"" + r.signature + "\"", "               LSN: ", DecimalText(r.lsn)),
          Pair(" Номер посл-ности: ", DecimalText(r.sequence), "      Число ссылок: ", DecimalText(r.linkCount)),
          Pair("  Смещ. атрибутов: ", DecimalText(r.firstAttribute), "             Флаги: ", FlagsText(r)),
          Pair("      Занято байт: ", DecimalText(r.bytesInUse), "     Выделено байт: ", DecimalText(r.bytesAllocated)),
          Pair("   Базовая запись: ", base, " След. id атрибута: ", DecimalText(r.nextAttributeId)),
          Pair("     Номер записи: ", DecimalText(r.recordNumber))};
}

// The size, eight columns wide, a blank always before it: a longer one takes
// the columns to the row's end, in size units where even those are too few.
std::string SizeColumn(std::uint64_t size) {
  constexpr std::size_t kMostDigits = 18;
  std::string text = DecimalText(size);
  if (text.size() > kMostDigits) text = ByteCountText(size, kMostDigits);
  return RightAligned(text, std::max<std::size_t>(8, text.size() + 1));
}

std::string AttributeRow(const NtfsAttribute& a, bool selected) {
  std::string_view known = NtfsAttributeName(a.type);
  std::string row = std::string(" ") + (selected ? ">" : " ") + RightAligned(HexDigits(a.type, 2), 3) + " " +
                    LeftAligned(known.empty() ? "?" : std::string(known), 23) + " " +
                    LeftAligned(a.name.substr(0, 16), 16) + " " +
                    LeftAligned(a.nonResident ? "нерезидентный"_dos : "резидентный"_dos, 13) + SizeColumn(a.Size());
  return row.substr(0, kLineWidth);
}

constexpr std::array<std::string_view, 4> kNamespaces = {"POSIX", "Win32", "DOS", "Win32+DOS"};

// The DOS attribute letters of a file's flags after their hex, then the
// flags that change how its data is kept, by name.
std::string FileAttributesText(std::uint32_t flags) {
  std::string letters;
  for (auto [bit, letter] : {std::pair{0x01u, 'R'}, {0x02u, 'H'}, {0x04u, 'S'}, {0x20u, 'A'}})
    if (flags & bit) letters += letter;
  std::string text = HexLong(flags) + (letters.empty() ? "" : " " + letters);
  for (auto [bit, word] : {std::pair{0x200u, "разреженный"}, {0x800u, "сжатый"}, {0x4000u, "зашифрованный"}})
    if (flags & bit) text += " " + DosText(word);
  return text;
}

std::vector<std::string> TimeLines(std::uint64_t created, std::uint64_t modified, std::uint64_t changed,
                                   std::uint64_t accessed) {
  return {Pair("          Создан: ", NtfsTimeText(created), "    Изменён: ", NtfsTimeText(modified)),
          Pair("    Запись изм.: ", NtfsTimeText(changed), "     Доступ: ", NtfsTimeText(accessed))};
}

std::vector<std::string> FileNameLines(const NtfsFileName& f) {
  std::string space =
      f.nameSpace < kNamespaces.size() ? std::string(kNamespaces[f.nameSpace]) : DecimalText(f.nameSpace);
  std::vector<std::string> lines = {
      ("  Имя: \""_dos + f.name + "\"").substr(0, kLineWidth),
      Pair("   Пространство имён: ", space, "    Родитель: ", ReferenceText(f.parent)),
      Pair("              Размер: ", DecimalText(f.dataSize), "    Выделено: ", DecimalText(f.allocatedSize))};
  std::vector<std::string> times = TimeLines(f.created, f.modified, f.recordChanged, f.accessed);
  lines.insert(lines.end(), times.begin(), times.end());
  return lines;
}

// The record shown and what the keys chose in it.
struct RecordScreen {
  ReadRecord read;
  NtfsRecord record;
  ListSelection selection{.page = kListRows, .keys = {.pages = true, .ends = true}};
  int run = -1;     // the run (or list entry) Tab chose in the selected attribute; -1: none
  int runsTop = 0;  // the first run (or list entry) shown
  // The value of each non-resident $ATTRIBUTE_LIST, by its index, read
  // through its runs as the record was shown; missing where it could not be.
  std::map<std::size_t, std::vector<std::uint8_t>> listValues;
  std::set<std::size_t> unreadLists;  // those whose runs could not be read
  std::string notice;                 // what the last key could not do
  std::string note;                   // what came of F2, for the prompt row

  const NtfsAttribute* Selected() const {
    if (record.attributes.empty()) return nullptr;
    return &record.attributes[static_cast<std::size_t>(selection.selected)];
  }
};

void Load(RecordScreen& s, ReadRecord read, std::uint64_t clusterCount) {
  s.read = std::move(read);
  s.record = DecodeNtfsRecord(s.read.bytes, clusterCount);
  s.selection.Restart(static_cast<int>(s.record.attributes.size()));
  s.run = -1;
  s.runsTop = 0;
  s.listValues.clear();
  s.unreadLists.clear();
}

// The same, the values of its non-resident attribute lists read from the volume.
void Load(Program& program, const NtfsAccess& access, RecordScreen& s, ReadRecord read) {
  Load(s, std::move(read), access.ClusterCount());
  if (!access.place) return;
  for (std::size_t i = 0; i < s.record.attributes.size(); ++i) {
    const NtfsAttribute& a = s.record.attributes[i];
    if (a.type != ntfs_type::kAttributeList || !a.nonResident) continue;
    if (std::optional<std::vector<std::uint8_t>> value =
            ReadAttributeValue(program.disk, *access.place, s.read.bytes, a, kMaxAttributeListBytes))
      s.listValues[i] = std::move(*value);
    else
      s.unreadLists.insert(i);
  }
}

// The entries of the selected attribute when it is an attribute list whose
// value is at hand (resident, or read through its runs).
std::optional<NtfsAttributeList> SelectedList(const RecordScreen& s) {
  const NtfsAttribute* a = s.Selected();
  if (!a || a->type != ntfs_type::kAttributeList) return std::nullopt;
  if (!a->nonResident) return DecodeAttributeList(ResidentValue(s.read.bytes, *a));
  auto value = s.listValues.find(static_cast<std::size_t>(s.selection.selected));
  if (value == s.listValues.end()) return std::nullopt;
  return DecodeAttributeList(value->second);
}

std::vector<std::string> RunLines(const RecordScreen& s, const NtfsAttribute& a, int rows) {
  std::vector<std::string> lines = {
      Pair("  VCN: ",
           DecimalText(static_cast<std::uint64_t>(a.startVcn)) + "-" +
               DecimalText(static_cast<std::uint64_t>(a.lastVcn)),
           "  Выделено: ", DecimalText(a.allocatedSize)),
      Pair("  Данных: ", DecimalText(a.dataSize), "  Инициализировано: ", DecimalText(a.initializedSize)),
      "      Нач.VCN              LCN         Кластеров"_dos};
  for (const std::string& p : a.runs.problems) lines.push_back(("  " + p).substr(0, kLineWidth));
  const auto& runs = a.runs.runs;
  const int room = std::max(1, rows - static_cast<int>(lines.size()));
  for (int i = s.runsTop; i < static_cast<int>(runs.size()) && i < s.runsTop + room; ++i) {
    const NtfsRun& run = runs[static_cast<std::size_t>(i)];
    std::string lcn = run.sparse ? "разрежен"_dos : DecimalText(static_cast<std::uint64_t>(run.lcn));
    if (run.outside) lcn += " вне тома"_dos;
    lines.push_back(std::string("  ") + (i == s.run ? ">" : " ") +
                    RightAligned(DecimalText(static_cast<std::uint64_t>(run.vcn)), 12) + " " + RightAligned(lcn, 16) +
                    " " + RightAligned(DecimalText(run.length), 16));
  }
  return lines;
}

// An attribute list's entries, from the first shown on, Tab's choice marked.
std::vector<std::string> ListLines(const RecordScreen& s, const NtfsAttributeList& list, int rows) {
  std::vector<std::string> lines = {"   Тип Атрибут                  Нач.VCN  Запись"_dos};
  for (const std::string& p : list.problems) lines.push_back("  " + p);
  const int room = std::max(1, rows - static_cast<int>(lines.size()));
  for (int i = s.runsTop; i < static_cast<int>(list.entries.size()) && i < s.runsTop + room; ++i) {
    const NtfsAttributeListEntry& e = list.entries[static_cast<std::size_t>(i)];
    lines.push_back(std::string(" ") + (i == s.run ? ">" : " ") + RightAligned(HexDigits(e.type, 2), 4) + " " +
                    LeftAligned(std::string(NtfsAttributeName(e.type)), 23) +
                    RightAligned(DecimalText(static_cast<std::uint64_t>(e.startVcn)), 8) + "  " +
                    ReferenceText(e.record));
  }
  return lines;
}

std::vector<std::string> DetailLines(const RecordScreen& s, int rows) {
  const NtfsAttribute* a = s.Selected();
  if (!a) return {};
  if (std::optional<NtfsAttributeList> list = SelectedList(s)) return ListLines(s, *list, rows);
  if (s.unreadLists.count(static_cast<std::size_t>(s.selection.selected))) {
    std::vector<std::string> lines = RunLines(s, *a, rows - 1);
    lines.insert(lines.begin(), "  Список атрибутов не прочитан: его отрезки"_dos);
    return lines;
  }
  if (a->nonResident) return RunLines(s, *a, rows);
  std::span<const std::uint8_t> value = ResidentValue(s.read.bytes, *a);
  if (a->type == ntfs_type::kFileName) {
    if (std::optional<NtfsFileName> f = DecodeFileName(value)) return FileNameLines(*f);
    return {"  Значение $FILE_NAME короче своего имени"_dos};
  }
  if (a->type == ntfs_type::kStandardInformation) {
    std::optional<NtfsStandardInformation> si = DecodeStandardInformation(value);
    if (!si) return {"  Значение $STANDARD_INFORMATION короче 36 байт"_dos};
    std::vector<std::string> lines = TimeLines(si->created, si->modified, si->recordChanged, si->accessed);
    lines.push_back(Pair("  Атрибуты файла: ", FileAttributesText(si->fileAttributes)));
    return lines;
  }
  if (a->type == ntfs_type::kIndexRoot) return {"  Enter: узел индекса"_dos};
  return {};
}

std::vector<std::string> RecordLines(const Program& program, const RecordScreen& s) {
  std::vector<std::string> lines = {ViewTitle(program), DosText(kRule)};
  std::vector<std::string> head = HeaderLines(s.record);
  lines.insert(lines.end(), head.begin(), head.end());
  std::vector<std::string> problems = s.read.problems;
  problems.insert(problems.end(), s.record.problems.begin(), s.record.problems.end());
  if (!s.notice.empty()) problems.push_back(s.notice);
  for (const std::string& p : problems) lines.push_back((" " + p).substr(0, kLineWidth));
  lines.push_back(DosText(kListTitle));
  const ListSelection& list = s.selection;
  for (int i = list.top; i < list.End(); ++i)
    lines.push_back(AttributeRow(s.record.attributes[static_cast<std::size_t>(i)], i == list.selected));
  while (static_cast<int>(lines.size()) < 9 + static_cast<int>(problems.size()) + kListRows) lines.emplace_back();
  std::vector<std::string> details = DetailLines(s, kScreenRows - static_cast<int>(lines.size()));
  lines.insert(lines.end(), details.begin(), details.end());
  return lines;
}

// The run Enter leads to: the one Tab chose, else the first with clusters.
const NtfsRun* TargetRun(const RecordScreen& s, const NtfsAttribute& a) {
  const auto& runs = a.runs.runs;
  if (s.run >= 0 && s.run < static_cast<int>(runs.size()) && !runs[static_cast<std::size_t>(s.run)].sparse)
    return &runs[static_cast<std::size_t>(s.run)];
  auto found = std::find_if(runs.begin(), runs.end(), [](const NtfsRun& r) { return !r.sparse; });
  return found == runs.end() ? nullptr : &*found;
}

// Tab: the next run of the selected attribute (the next entry of an
// attribute list), the window following it.
void NextRun(RecordScreen& s) {
  const NtfsAttribute* a = s.Selected();
  if (!a) return;
  const std::optional<NtfsAttributeList> list = SelectedList(s);
  const std::size_t count = list ? list->entries.size() : a->nonResident ? a->runs.runs.size() : 0;
  if (count == 0) return;
  s.run = (s.run + 1) % static_cast<int>(count);
  constexpr int kRunRows = 4;  // at least this many stand on the screen
  if (s.run < s.runsTop || s.run >= s.runsTop + kRunRows) s.runsTop = std::max(0, s.run - kRunRows + 1);
  if (s.run == 0) s.runsTop = 0;
}

}  // namespace

namespace {

// Shows record `number` of the volume in the view, the move recorded in the
// history; a record that cannot be found says why and rings.
void ShowRecord(Program& program, NtfsAccess& access, RecordScreen& s, std::uint64_t number) {
  std::string problem;
  std::vector<SectorNumber> sectors = access.RecordSectors(program, number, problem);
  if (sectors.empty()) {
    s.notice = problem;
    return Bell(program);
  }
  ReadSector(program, sectors.front(), true);
  Load(program, access, s, ReadNtfsRecord(program, sectors));
}

// The record that begins at the current sector: its sectors through the
// runs of $MFT when it is the record its number names there, else the
// sectors that follow.
ReadRecord RecordAtCurrentSector(Program& program, NtfsAccess& access) {
  const SectorNumber s = program.viewer.currentSector;
  const std::uint32_t bytes = access.FileRecordBytes();
  ReadRecord read = ReadNtfsRecord(program, ConsecutiveSectors(program, s, bytes / kSectorSize));
  if (!access.place) return read;
  std::string ignored;
  // A sector inside a record (a search hit past its first sector): the record that holds it.
  if (read.bytes.size() < 4 || std::string_view(reinterpret_cast<const char*>(read.bytes.data()), 4) != "FILE")
    if (std::optional<std::uint64_t> number = access.RecordHolding(program, s))
      if (std::vector<SectorNumber> holder = access.RecordSectors(program, *number, ignored);
          !holder.empty() && holder.front() != s && std::find(holder.begin(), holder.end(), s) != holder.end())
        return ReadNtfsRecord(program, holder);
  std::vector<SectorNumber> mapped = access.RecordSectors(program, ReadLe(read.bytes, ntfs::kRecordNumber), ignored);
  if (mapped.empty() || mapped.front() != s || mapped == read.sectors) return read;
  return ReadNtfsRecord(program, mapped);
}

KeyOutcome Enter(Program& program, NtfsAccess& access, RecordScreen& s) {
  const NtfsAttribute* a = s.Selected();
  if (!a) return kStaysOpen;
  // The attribute list's entry Tab chose: the record that holds its attribute.
  if (std::optional<NtfsAttributeList> list = SelectedList(s); list && s.run >= 0) {
    ShowRecord(program, access, s, list->entries[static_cast<std::size_t>(s.run)].record.record);
    return kStaysOpen;
  }
  if (a->nonResident) {
    const NtfsRun* run = TargetRun(s, *a);
    std::optional<SectorNumber> sector;
    if (run && access.place) sector = NtfsClusterSector(*access.place, static_cast<std::uint64_t>(run->lcn));
    if (sector) return JumpToSector(program, *sector);
    s.notice = access.place ? "Нет отрезка на томе"_dos : "Том NTFS не известен: покажите его загрузочный сектор"_dos;
    Bell(program);
    return kStaysOpen;
  }
  std::span<const std::uint8_t> value = ResidentValue(s.read.bytes, *a);
  if (a->type == ntfs_type::kFileName) {
    if (std::optional<NtfsFileName> f = DecodeFileName(value)) ShowRecord(program, access, s, f->parent.record);
    return kStaysOpen;
  }
  if (a->type == ntfs_type::kIndexRoot) {
    ViewEnd end = IndexRootView(program, DecodeIndexRoot(value), s.record);
    if (end == ViewEnd::kJumped) return end;
  }
  return kStaysOpen;
}

// Ctrl-PgUp and Ctrl-PgDn: the neighbouring record, through the runs of
// $MFT; without a volume, the record size's sectors before or after.
void Neighbour(Program& program, NtfsAccess& access, RecordScreen& s, KeyCode key) {
  const std::uint64_t number = s.record.recordNumber;
  if (access.place) {
    if (key == kCtrlPgUp && number == 0) return;
    return ShowRecord(program, access, s, key == kCtrlPgUp ? number - 1 : number + 1);
  }
  const std::int64_t step = access.FileRecordBytes() / kSectorSize;
  const SectorNumber next = program.viewer.currentSector + (key == kCtrlPgUp ? -step : step);
  if (next < 0 || next + step > program.drive.totalSectors) return;
  ReadSector(program, next, true);
  Load(s, ReadNtfsRecord(program, ConsecutiveSectors(program, next, static_cast<std::uint32_t>(step))), 0);
}

// The extension records of the record shown, read through the runs of $MFT;
// none without a volume.
std::vector<NtfsRecordRead> ExtensionRecords(Program& program, NtfsAccess& access, const RecordScreen& s) {
  if (!access.place) return {};
  return NtfsExtensionRecords(program.disk, *access.place, s.read.bytes, s.record,
                              [&](std::uint64_t number) -> std::optional<NtfsRecordRead> {
                                std::string ignored;
                                std::vector<SectorNumber> sectors = access.RecordSectors(program, number, ignored);
                                if (sectors.empty()) return std::nullopt;
                                ReadRecord read = ReadNtfsRecord(program, sectors);
                                NtfsRecord record = DecodeNtfsRecord(read.bytes, access.ClusterCount());
                                return NtfsRecordRead{std::move(read.bytes), std::move(record), read.fixupsMismatched};
                              });
}

// The name F2 offers: the file's name, a named stream's name after "_";
// without one, the record's number.
SaveName StreamSaveName(const RecordScreen& s, const std::vector<NtfsRecordRead>& extensions,
                        const NtfsAttribute& stream) {
  std::optional<std::vector<std::uint16_t>> units = NtfsFileNameUnits(s.read.bytes, s.record, extensions);
  if (!units) {
    // The program's word (its BMP letters one unit each), then the number.
    std::u16string number;
    const std::string word = Tr("запись_");
    for (std::size_t at = 0; at < word.size();) {
      Utf8Result c = DecodeUtf8(std::string_view(word).substr(at), true);
      number += static_cast<char16_t>(c.codePoint.value_or(u'_'));
      at += c.length;
    }
    for (char digit : std::to_string(s.record.recordNumber)) number += static_cast<char16_t>(digit);
    units.emplace(number.begin(), number.end());
  }
  if (!stream.nameUnits.empty()) {
    units->push_back(u'_');
    units->insert(units->end(), stream.nameUnits.begin(), stream.nameUnits.end());
  }
  return SaveNameOfUtf16(*units);
}

// What $Bitmap (record 6) marks in use, for a deleted record, whose clusters
// may be another file's now; none for a record in use or where it cannot be read.
std::optional<SectorsInUse> ClustersInUseNow(Program& program, NtfsAccess& access, const RecordScreen& s) {
  std::string ignored;
  if (s.record.InUse() || !access.place) return std::nullopt;
  std::vector<SectorNumber> bitmap = access.RecordSectors(program, 6, ignored);
  if (bitmap.empty()) return std::nullopt;
  return NtfsClustersInUse(program.disk, *access.place, ReadNtfsRecord(program, bitmap).bytes);
}

// F2: the selected $DATA stream, else the unnamed one, saved to a host file;
// a stream an attribute list spreads over records is joined from its pieces.
void SaveStream(Program& program, NtfsAccess& access, RecordScreen& s) {
  const std::vector<NtfsRecordRead> extensions = ExtensionRecords(program, access, s);
  const std::optional<NtfsFileStream> stream =
      NtfsFileStreamOf(s.read.bytes, s.record, extensions, s.selection.selected);
  if (!stream) {
    s.note = "В записи нет потока $DATA"_dos;
    return Bell(program);
  }
  NtfsStreamExtents found = NtfsStreamExtentsOf(stream->holder, stream->whole, access.place);
  switch (found.refusal) {
    case NtfsStreamRefusal::kNone: {
      std::unique_ptr<ExtentSource> extents =
          std::make_unique<ExtentList>(std::move(found.extents), found.size, found.stop);
      if (std::optional<SectorsInUse> inUse = ClustersInUseNow(program, access, s))
        extents = std::make_unique<TakenExtents>(std::move(extents), std::move(*inUse));
      s.note = SaveFile(program, StreamSaveName(s, extensions, stream->whole), *extents);
      // The record's own bytes (a resident value, the runs) may be wrong where its fixups failed.
      bool mismatched = s.read.fixupsMismatched;
      for (const NtfsRecordRead& e : extensions) mismatched = mismatched || e.fixupsMismatched;
      if (!s.note.empty() && mismatched) s.note += "; исправления записи не совпали"_dos;
      return;
    }
    case NtfsStreamRefusal::kCompressed: {
      // Compressed, a unit at a time, where the volume and the unit size are known.
      const std::uint32_t unit =
          access.place ? NtfsCompressionUnitClusters(stream->holder, stream->whole, access.place->geometry.clusterBytes)
                       : 0;
      if (unit != 0) {
        std::unique_ptr<ExtentSource> extents = NtfsCompressedExtents(program.disk, *access.place, stream->whole, unit);
        // Its units are read as bytes, not drive sectors: its runs are checked instead.
        if (std::optional<SectorsInUse> inUse = ClustersInUseNow(program, access, s)) {
          const bool taken = NtfsRunsInUse(*access.place, stream->whole.runs.runs, *inUse);
          extents = std::make_unique<TakenExtents>(std::move(extents), std::move(*inUse), taken);
        }
        s.note = SaveFile(program, StreamSaveName(s, extensions, stream->whole), *extents);
        return;
      }
      s.note = "Сжатый поток: не сохранён"_dos;
      break;
    }
    case NtfsStreamRefusal::kEncrypted:
      s.note = "Зашифрованный поток: не сохранён"_dos;
      break;
    case NtfsStreamRefusal::kNoVolume:
      s.note = "Том NTFS не известен: покажите его загрузочный сектор"_dos;
      break;
  }
  Bell(program);
}

KeyOutcome RecordKey(Program& program, NtfsAccess& access, RecordScreen& s, KeyCode key) {
  s.notice.clear();
  if (s.selection.Move(key)) {
    s.run = -1;
    s.runsTop = 0;
    return kStaysOpen;
  }
  if (key == kTab) NextRun(s);
  if (key == kF2) SaveStream(program, access, s);
  if (key == kEnter) return Enter(program, access, s);
  if (key == kCtrlEnter && !s.record.BaseRecord()) ShowRecord(program, access, s, s.record.base.record);
  if (key == kCtrlPgUp || key == kCtrlPgDn) Neighbour(program, access, s, key);
  if (key == kShiftF5) {
    const std::string prompt = "Перейти на запись MFT: "_dos;
    SectorNumber number = 0;
    if (ReadSectorNumber(program, prompt, false, number) && number >= 0)
      ShowRecord(program, access, s, static_cast<std::uint64_t>(number));
  }
  return kStaysOpen;
}

}  // namespace

ViewEnd MftRecordView(Program& program) {
  NtfsAccess access = NtfsAccessAt(program, program.viewer.currentSector);
  RecordScreen screen;
  Load(program, access, screen, RecordAtCurrentSector(program, access));
  // F6 opens the folder this record is, or its file's folder.
  ShownRestorer restorer{program};
  return RunView(
      program,
      [&] {
        program.shown.reset();
        if (access.place && screen.record.signature == "FILE")
          program.shown = Program::ShownFile{access.place->bootSector, screen.record.recordNumber};
        return WithNote(RecordLines(program, screen), screen.note);
      },
      [&](KeyCode key) { return RecordKey(program, access, screen, key); });
}

}  // namespace glim2
