#include "disk/undo_replay.h"

#include <map>
#include <memory>
#include <set>

#include "base/number_format.h"
#include "disk/drive_open.h"

namespace glim2 {
namespace {

constexpr int kRestored = 0;
constexpr int kLeftAlone = 1;
constexpr int kRefused = 2;

const char kUsage[] = "Вызов: glim2-undo [-n] [-f] <файл_отмены> [<диск>]\n";

// "$" and the sector number in the digits glim2's screens give it.
std::string SectorName(std::uint64_t sector, std::uint64_t driveSectors) {
  return "Сектор $" + SectorHexIn(static_cast<SectorNumber>(driveSectors), static_cast<SectorNumber>(sector));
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
          err << "glim2-undo: неизвестный ключ -" << letter << "\n" << kUsage;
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

  UndoReader reader;
  if (!reader.Open(names[0])) {
    err << "glim2-undo: " << reader.failure() << "; ничего не записано\n";
    return kRefused;
  }
  if (reader.tornBytes() != 0)
    err << "glim2-undo: последняя запись файла обрезана (" << reader.tornBytes()
        << " байт) и пропущена: запись на диск, которой она предшествовала, не была сделана\n";
  std::string drivePath = names.size() > 1 ? names[1] : reader.header().drivePath;
  std::unique_ptr<DiskServices> opened = OpenDrive(drivePath, options.listOnly, environment);
  DiskServices& drive = *opened;
  DriveParameters parameters;
  if (!drive.ExtensionsPresent() || !drive.GetDeviceInfo(parameters)) {
    err << "glim2-undo: не удалось открыть диск " << drivePath << "; ничего не записано\n";
    return kRefused;
  }
  if (parameters.sectorCount != reader.header().driveSectors) {
    err << "glim2-undo: файл отмены записан для диска " << reader.header().drivePath << " из "
        << reader.header().driveSectors << " секторов, а в " << drivePath << " их " << parameters.sectorCount
        << "; ничего не записано\n";
    return kRefused;
  }
  if (!options.listOnly && drive.WriteRefusal() != kStatusOk) {
    err << "glim2-undo: " << drivePath
        << (drive.WriteRefusal() == kStatusInUse ? " занят системой: запись запрещена" : " открыт только для чтения")
        << "; ничего не записано\n";
    return kRefused;
  }
  int status = ReplayUndo(reader, drive, options, out, err);
  if (status == kRestored && !options.listOnly && !reader.Clear())
    err << "glim2-undo: не удалось очистить " << names[0] << ": его записи уже восстановлены\n";
  return status;
}

}  // namespace glim2
