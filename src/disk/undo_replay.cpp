#include "disk/undo_replay.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "base/visible_text.h"
#include "disk/drive_open.h"
#include "disk/image_references.h"
#include "lang/language_choice.h"

namespace glim2 {
namespace {

constexpr int kRestored = 0;
constexpr int kLeftAlone = 1;
constexpr int kRefused = 2;

constexpr char kUsage[] =
    "Вызов: glim2-undo [-n] [-f] <файл_отмены> [<диск>]\n"
    "  -n  только перечислить, что будет сделано; ничего не записывать\n"
    "  -f  восстановить и сектора, изменённые после записи glim2, и по файлу отмены,\n"
    "      который принадлежит другому пользователю или открыт другим для записи\n"
    "  --format <формат>  формат образа, как glim2 --format (raw, qcow2, vmdk, ...)\n";

// "$" and the sector number in the digits glim2's screens give it.
std::string SectorName(std::uint64_t sector, std::uint64_t driveSectors) {
  return Tr("Сектор $") + SectorHexIn(static_cast<SectorNumber>(driveSectors), static_cast<SectorNumber>(sector));
}

// ", секторов: 64 (0.03Мб)": the drive's size as glim2's title row gives it,
// less the blanks that align it there.
std::string SizeNote(std::uint64_t driveSectors) {
  std::string size = StreamUtf8FromCp866(DriveSizeText(static_cast<SectorNumber>(driveSectors)));
  return Tr(", секторов: ") + std::to_string(driveSectors) + " (" + size.substr(size.find_first_not_of(' ')) + ")";
}

bool ReadOne(DiskServices& drive, std::uint64_t sector, Sector& bytes) {
  DiskAddressPacket packet{16, 1, bytes.data(), sector};
  return drive.ExtendedRead(packet) == kStatusOk;
}

// What the replay knows as it goes, newest record first.
struct ReplayState {
  // Under -n nothing is written: what a sector would hold by now is the
  // previous bytes of the record that would have restored it.
  std::map<std::uint64_t, std::uint64_t> wouldHold;
  std::set<std::uint64_t> leftAlone;
  std::uint64_t restored = 0;
  int status = kRestored;
};

// What the sector holds now, as far as the replay can tell; false when it
// cannot be read.
bool CurrentBytes(UndoReader& reader, DiskServices& drive, const ReplayState& state, std::uint64_t sector,
                  Sector& current) {
  UndoRecord holder;
  if (auto held = state.wouldHold.find(sector); held != state.wouldHold.end() && reader.Read(held->second, holder)) {
    current = holder.previous;
    return true;
  }
  return ReadOne(drive, sector, current);
}

void LeaveAlone(ReplayState& state, std::uint64_t sector) {
  state.leftAlone.insert(sector);
  state.status = kLeftAlone;
}

// One record: restored, left alone or already as it was. False when the
// replay must stop (the drive refused the write).
bool ReplayRecord(UndoReader& reader, DiskServices& drive, const ReplayOptions& options, std::uint64_t index,
                  const UndoRecord& record, ReplayState& state, std::ostream& out, std::ostream& err) {
  std::string name = SectorName(record.sector, reader.header().driveSectors);
  if (record.flags & kUndoPreviousUnreadable) {
    out << name << Tr(" не читался до записи: прежних байтов нет, оставлен как есть\n");
    LeaveAlone(state, record.sector);
    return true;
  }
  Sector current{};
  bool readable = CurrentBytes(reader, drive, state, record.sector, current);
  if (readable && current == record.previous) {
    out << name << Tr(" уже содержит прежние байты\n");
    return true;
  }
  bool asWritten = readable && Crc32(current.data(), kSectorSize) == record.writtenCrc;
  if (!asWritten && !options.force) {
    out << name << (readable ? Tr(" изменён после записи glim2") : Tr(" не читается")) << Tr(": оставлен как есть\n");
    LeaveAlone(state, record.sector);
    return true;
  }
  if (options.listOnly) {
    state.wouldHold[record.sector] = index;
  } else {
    Sector previous = record.previous;
    DiskAddressPacket packet{16, 1, previous.data(), record.sector};
    if (std::uint8_t failed = drive.ExtendedWrite(packet); failed != kStatusOk) {
      err << "glim2-undo: " << name << Tr(" не записан (статус ") << HexByte(failed) << Tr("h); остановлено\n");
      return false;
    }
  }
  out << name << (asWritten ? "" : (readable ? Tr(" изменён после записи glim2,") : Tr(" не читается,")))
      << (options.listOnly ? Tr(" будет восстановлен") : Tr(" восстановлен")) << (asWritten ? "" : " (-f)") << "\n";
  ++state.restored;
  return true;
}

// The options and the one or two names of the command line; nothing on a
// mistake, the usage written.
struct UndoArguments {
  ReplayOptions options;
  std::vector<std::string> names;
};
std::optional<UndoArguments> ParseUndoArguments(const std::vector<std::string>& arguments, std::ostream& err) {
  UndoArguments parsed;
  bool optionsEnd = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (argument == "--format" || argument.starts_with("--format="))) {
      if (argument == "--format" && ++at < arguments.size()) parsed.options.format = arguments[at];
      if (argument != "--format") parsed.options.format = argument.substr(9);
      if (!ImageFormatKnown(parsed.options.format)) {
        if (parsed.options.format.empty())
          err << Tr("glim2-undo: --format: формат не указан\n") << Tr(kUsage);
        else
          err << Tr("glim2-undo: неизвестный формат ") << VisibleText(parsed.options.format) << "\n" << Tr(kUsage);
        return std::nullopt;
      }
    } else if (std::optional<std::string> language; !optionsEnd && (language = TakeLanguageOption(arguments, at))) {
      // main has taken the language from it; a value that names none is
      // refused as an unknown key is.
      if (!LanguageNamed(*language)) {
        err << Tr("glim2-undo: неизвестный ключ ") << VisibleText(argument) << "\n" << Tr(kUsage);
        return std::nullopt;
      }
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      for (char letter : argument.substr(1)) {
        if (letter == 'n') {
          parsed.options.listOnly = true;
        } else if (letter == 'f') {
          parsed.options.force = true;
        } else {
          err << Tr("glim2-undo: неизвестный ключ -") << VisibleText(std::string(1, letter)) << "\n" << Tr(kUsage);
          return std::nullopt;
        }
      }
    } else {
      parsed.names.push_back(argument);
    }
  }
  if (parsed.names.empty() || parsed.names.size() > 2) {
    err << Tr(kUsage);
    return std::nullopt;
  }
  return parsed;
}

// The undo file read and trusted: whoever could write it chose the drive and
// the bytes put back.
bool OpenUndoFileOf(UndoReader& reader, const std::string& name, const ReplayOptions& options, std::ostream& err) {
  if (!reader.Open(name)) {
    err << "glim2-undo: " << VisibleText(reader.failure()) << Tr("; ничего не записано\n");
    return false;
  }
  if (!reader.foreignAccess().empty() && !options.force) {
    err << Tr("glim2-undo: файл отмены ") << VisibleText(name) << " " << reader.foreignAccess()
        << Tr("; ничего не записано (-f: восстановить всё равно)\n");
    return false;
  }
  if (reader.tornBytes() != 0)
    err << Tr("glim2-undo: последняя запись файла обрезана (") << reader.tornBytes() << " "
        << TrPlural(reader.tornBytes(), "байт", "байта", "байт")
        << Tr(") и пропущена: запись на диск, которой она предшествовала, не была сделана\n");
  return true;
}

// The drive opened and checked against the undo file: its size, and that it
// can be written unless only listed. Null, with the reason written, otherwise.
std::unique_ptr<DiskServices> OpenReplayDrive(const UndoReader& reader, const std::string& drivePath,
                                              const ReplayOptions& options, const EnvironmentLookup& environment,
                                              std::ostream& err) {
  const std::string driveName = VisibleText(drivePath);
  ImageChoice image;
  image.format = options.format;
  std::unique_ptr<DiskServices> drive = OpenDrive(drivePath, options.listOnly, environment, image);
  DriveParameters parameters;
  if (!drive->ExtensionsPresent() || !drive->GetDeviceInfo(parameters)) {
    err << Tr("glim2-undo: не удалось открыть диск ") << driveName << Tr("; ничего не записано\n")
        << DriveFaultLine(drive->Fault());
    return nullptr;
  }
  if (parameters.sectorCount != reader.header().driveSectors) {
    err << Tr("glim2-undo: файл отмены записан для диска ") << VisibleText(reader.header().drivePath) << Tr(" из ")
        << reader.header().driveSectors << " "
        << TrPlural(reader.header().driveSectors, "сектора", "секторов", "секторов") << Tr(", а в ") << driveName
        << Tr(" их ") << parameters.sectorCount << Tr("; ничего не записано\n");
    return nullptr;
  }
  if (!options.listOnly && drive->WriteRefusal() != kStatusOk) {
    err << "glim2-undo: " << driveName
        << (drive->WriteRefusal() == kStatusInUse ? Tr(" занят системой: запись запрещена")
                                                  : Tr(" открыт только для чтения"))
        << Tr("; ничего не записано\n");
    return nullptr;
  }
  return drive;
}

}  // namespace

int ReplayUndo(UndoReader& reader, DiskServices& drive, const ReplayOptions& options, std::ostream& out,
               std::ostream& err) {
  ReplayState state;
  UndoRecord record;
  for (std::uint64_t i = reader.records(); i-- > 0;) {
    if (!reader.Read(i, record)) {
      err << Tr("glim2-undo: запись ") << i + 1 << Tr(" файла отмены не читается; остановлено\n");
      return kRefused;
    }
    // Older records of a sector left alone would put back bytes older still.
    if (state.leftAlone.count(record.sector)) continue;
    if (!ReplayRecord(reader, drive, options, i, record, state, out, err)) return kRefused;
  }
  out << (options.listOnly ? Tr("Будет восстановлено секторов: ") : Tr("Восстановлено секторов: ")) << state.restored
      << Tr(", оставлено: ") << state.leftAlone.size() << "\n";
  return state.status;
}

int RunUndoProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& environment, std::ostream& out,
                   std::ostream& err) {
  std::optional<UndoArguments> parsed = ParseUndoArguments(arguments, err);
  if (!parsed) return kRefused;
  const ReplayOptions& options = parsed->options;
  const std::vector<std::string>& names = parsed->names;
  // What comes from the undo file (the drive's path above all) and what the
  // system says of it is written escaped: no byte of it acts on the terminal.
  UndoReader reader;
  if (!OpenUndoFileOf(reader, names[0], options, err)) return kRefused;
  std::string drivePath = names.size() > 1 ? names[1] : reader.header().drivePath;
  std::unique_ptr<DiskServices> drive = OpenReplayDrive(reader, drivePath, options, environment, err);
  if (!drive) return kRefused;
  // Which drive is written is told before the first write, and under -n.
  err << Tr("glim2-undo: диск ") << VisibleText(drivePath) << SizeNote(reader.header().driveSectors);
  if (names.size() > 1) err << Tr("; файл отмены записан для ") << VisibleText(reader.header().drivePath);
  err << "\n";
  err.flush();
  int status = ReplayUndo(reader, *drive, options, out, err);
  if (status == kRestored && !options.listOnly && !reader.Clear())
    err << Tr("glim2-undo: не удалось очистить ") << VisibleText(names[0]) << Tr(": его записи уже восстановлены\n");
  return status;
}

}  // namespace glim2
