#include "disk/undo_replay.h"

#include <map>
#include <memory>
#include <set>

#include "base/cp866.h"
#include "base/number_format.h"
#include "base/visible_text.h"
#include "disk/drive_open.h"

namespace glim2 {
namespace {

constexpr int kRestored = 0;
constexpr int kLeftAlone = 1;
constexpr int kRefused = 2;

const char kUsage[] =
    "Вызов: glim2-undo [-n] [-f] <файл_отмены> [<диск>]\n"
    "  -n  только перечислить, что будет сделано; ничего не записывать\n"
    "  -f  восстановить и сектора, изменённые после записи glim2, и по файлу отмены,\n"
    "      который принадлежит другому пользователю или открыт другим для записи\n";

// "$" and the sector number in the digits glim2's screens give it.
std::string SectorName(std::uint64_t sector, std::uint64_t driveSectors) {
  return "Сектор $" + SectorHexIn(static_cast<SectorNumber>(driveSectors), static_cast<SectorNumber>(sector));
}

// ", секторов: 64 (0.03Мб)": the drive's size as glim2's title row gives it,
// less the blanks that align it there.
std::string SizeNote(std::uint64_t driveSectors) {
  std::string size = StreamUtf8FromCp866(DriveSizeText(static_cast<SectorNumber>(driveSectors)));
  return ", секторов: " + std::to_string(driveSectors) + " (" + size.substr(size.find_first_not_of(' ')) + ")";
}

bool ReadOne(DiskServices& drive, std::uint64_t sector, Sector& bytes) {
  DiskAddressPacket packet{16, 1, bytes.data(), sector};
  return drive.ExtendedRead(packet) == kStatusOk;
}

}  // namespace

int ReplayUndo(UndoReader& reader, DiskServices& drive, const ReplayOptions& options, std::ostream& out,
               std::ostream& err) {
  const std::uint64_t sectors = reader.header().driveSectors;
  const char* will = options.listOnly ? " будет восстановлен" : " восстановлен";
  // Under -n nothing is written: what a sector would hold by now is the
  // previous bytes of the record that would have restored it.
  std::map<std::uint64_t, std::uint64_t> wouldHold;
  std::set<std::uint64_t> leftAlone;
  std::uint64_t restored = 0;
  int status = kRestored;
  UndoRecord record, holder;
  Sector current{};
  for (std::uint64_t i = reader.records(); i-- > 0;) {
    if (!reader.Read(i, record)) {
      err << "glim2-undo: запись " << i + 1 << " файла отмены не читается; остановлено\n";
      return kRefused;
    }
    // Older records of a sector left alone would put back bytes older still.
    if (leftAlone.count(record.sector)) continue;
    std::string name = SectorName(record.sector, sectors);
    if (record.flags & kUndoPreviousUnreadable) {
      out << name << " не читался до записи: прежних байтов нет, оставлен как есть\n";
      leftAlone.insert(record.sector);
      status = kLeftAlone;
      continue;
    }
    bool readable = true;
    if (auto held = wouldHold.find(record.sector); held != wouldHold.end() && reader.Read(held->second, holder))
      current = holder.previous;
    else
      readable = ReadOne(drive, record.sector, current);
    if (readable && current == record.previous) {
      out << name << " уже содержит прежние байты\n";
      continue;
    }
    bool asWritten = readable && Crc32(current.data(), kSectorSize) == record.writtenCrc;
    if (!asWritten && !options.force) {
      out << name << (readable ? " изменён после записи glim2" : " не читается") << ": оставлен как есть\n";
      leftAlone.insert(record.sector);
      status = kLeftAlone;
      continue;
    }
    if (options.listOnly) {
      wouldHold[record.sector] = i;
    } else {
      DiskAddressPacket packet{16, 1, record.previous.data(), record.sector};
      if (std::uint8_t failed = drive.ExtendedWrite(packet); failed != kStatusOk) {
        err << "glim2-undo: " << name << " не записан (статус " << HexByte(failed) << "h); остановлено\n";
        return kRefused;
      }
    }
    out << name << (asWritten ? "" : (readable ? " изменён после записи glim2," : " не читается,")) << will
        << (asWritten ? "" : " (-f)") << "\n";
    ++restored;
  }
  out << (options.listOnly ? "Будет восстановлено секторов: " : "Восстановлено секторов: ") << restored
      << ", оставлено: " << leftAlone.size() << "\n";
  return status;
}

int RunUndoProgram(const std::vector<std::string>& arguments, const EnvironmentLookup& environment, std::ostream& out,
                   std::ostream& err) {
  ReplayOptions options;
  std::vector<std::string> names;
  bool optionsEnd = false;
  for (const std::string& argument : arguments) {
    if (!optionsEnd && argument == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && argument.size() > 1 && argument[0] == '-') {
      for (char letter : argument.substr(1)) {
        if (letter == 'n') {
          options.listOnly = true;
        } else if (letter == 'f') {
          options.force = true;
        } else {
          err << "glim2-undo: неизвестный ключ -" << VisibleText(std::string(1, letter)) << "\n" << kUsage;
          return kRefused;
        }
      }
    } else {
      names.push_back(argument);
    }
  }
  if (names.empty() || names.size() > 2) {
    err << kUsage;
    return kRefused;
  }

  // What comes from the undo file (the drive's path above all) and what the
  // system says of it is written escaped: no byte of it acts on the terminal.
  const std::string undoName = VisibleText(names[0]);
  UndoReader reader;
  if (!reader.Open(names[0])) {
    err << "glim2-undo: " << VisibleText(reader.failure()) << "; ничего не записано\n";
    return kRefused;
  }
  // Whoever could write the file chose the drive and the bytes put back.
  if (!reader.foreignAccess().empty() && !options.force) {
    err << "glim2-undo: файл отмены " << undoName << " " << reader.foreignAccess()
        << "; ничего не записано (-f: восстановить всё равно)\n";
    return kRefused;
  }
  if (reader.tornBytes() != 0)
    err << "glim2-undo: последняя запись файла обрезана (" << reader.tornBytes()
        << " байт) и пропущена: запись на диск, которой она предшествовала, не была сделана\n";
  const std::string headerDrive = VisibleText(reader.header().drivePath);
  std::string drivePath = names.size() > 1 ? names[1] : reader.header().drivePath;
  const std::string driveName = VisibleText(drivePath);
  std::unique_ptr<DiskServices> opened = OpenDrive(drivePath, options.listOnly, environment);
  DiskServices& drive = *opened;
  DriveParameters parameters;
  if (!drive.ExtensionsPresent() || !drive.GetDeviceInfo(parameters)) {
    err << "glim2-undo: не удалось открыть диск " << driveName << "; ничего не записано\n";
    return kRefused;
  }
  if (parameters.sectorCount != reader.header().driveSectors) {
    err << "glim2-undo: файл отмены записан для диска " << headerDrive << " из " << reader.header().driveSectors
        << " секторов, а в " << driveName << " их " << parameters.sectorCount << "; ничего не записано\n";
    return kRefused;
  }
  if (!options.listOnly && drive.WriteRefusal() != kStatusOk) {
    err << "glim2-undo: " << driveName
        << (drive.WriteRefusal() == kStatusInUse ? " занят системой: запись запрещена" : " открыт только для чтения")
        << "; ничего не записано\n";
    return kRefused;
  }
  // Which drive is written is told before the first write, and under -n.
  err << "glim2-undo: диск " << driveName << SizeNote(parameters.sectorCount);
  if (names.size() > 1) err << "; файл отмены записан для " << headerDrive;
  err << "\n";
  err.flush();
  int status = ReplayUndo(reader, drive, options, out, err);
  if (status == kRestored && !options.listOnly && !reader.Clear())
    err << "glim2-undo: не удалось очистить " << undoName << ": его записи уже восстановлены\n";
  return status;
}

}  // namespace glim2
