#include "editor/tools/sector_files.h"

#include <algorithm>
#include <string>

#include "base/cp866.h"
#include "disk/data_map_ahead.h"
#include "disk/sector_file.h"
#include "editor/sector_text.h"
#include "editor/sector_transfer.h"
#include "editor/tools/refusal_text.h"
#include "editor/tools/write_failure.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

constexpr std::string_view kSaveAsPrompt = "Сохранить в файл [";
constexpr std::string_view kLoadFromPrompt = "Считать из файла [";
constexpr std::string_view kPromptEnd = "]: ";
constexpr std::string_view kCountPrompt = "Введите кол-во секторов: ";
constexpr std::string_view kFile = "Файл \"";
constexpr std::string_view kExistsQuestion = "\" уже существует. Перезаписать? [Y]: \a";
constexpr std::string_view kSeveralQuestion = "\" содержит несколько секторов (";
constexpr std::string_view kSeveralQuestionEnd = "). Считать все? [Y]: \a";
const std::string kDefaultExtension = ".sec";
constexpr std::string_view kWrittenNotice = "Записано секторов: ";
constexpr std::string_view kReadFailed = "Ошибка чтения сектора ";
// The code page has no dash: a hyphen stands for it.
constexpr std::string_view kLastInBufferNotice = "; последний в буфере - Shift-F2 запишет его";

// The first steps of every file command: the default name, the prompt; false
// when the user cancels with "*" or the input ends.
bool AskFileName(Program& program, const std::string& prompt, std::string& line) {
  if (program.sectorFileName.empty())
    program.sectorFileName = std::to_string(program.viewer.currentSector) + kDefaultExtension;
  std::optional<std::string> typed = ReadPromptLine(program.console, prompt + program.sectorFileName + DosText(kPromptEnd));
  if (!typed) return false;
  line = *typed;
  return line != "*";
}

// A typed name replaces the remembered one; a name without any "." gets ".sec".
void TakeFileName(Program& program, const std::string& line) {
  if (!line.empty()) program.sectorFileName = line;
  if (program.sectorFileName.find('.') == std::string::npos) program.sectorFileName += kDefaultExtension;
}

// The file system spells names in UTF-8; inside the program they are code page 866.
std::string PathOf(const Program& program) { return StreamUtf8FromCp866(program.sectorFileName); }

// Both questions go on with "Y" or "y" only; any other key answers no.
bool AnsweredYes(Program& program, const std::string& question) {
  return AnsweredWith(program.console, question, 'Y');
}

// A name that holds what the save refuses (a FIFO, a device, another
// user's link) is asked about too; the refusal follows a "Y".
bool FileExists(const std::string& path) {
  SectorFile probe;
  return probe.OpenForReading(path) || probe.refusal() != FileRefusal::kNone;
}

// A file that cannot be opened or created rings; a name refused for what it
// holds also says why, on the prompt row until the next key.
void RingOpenFailure(Program& program, const SectorFile& file) {
  Bell(program);
  if (std::string why = RefusalText(file.refusal()); !why.empty()) program.notice = why;
}

// Reads the next record over the first bytes of SectorBuffer; true only for a
// whole record. A file that cannot be read at all is a failure worth a bell.
bool LoadRecord(Program& program, SectorFile& file, bool& readError) {
  Sector record{};
  int length = file.ReadRecord(record.data());
  if (length > 0) std::copy_n(record.begin(), length, program.sectorBuffer.begin());
  program.viewer.modified = true;
  readError = readError || length < 0;
  return length == kSectorSize;
}

// Tells the drive which bytes the load is about to write from the current
// sector on: every whole record but the last, and the last too when a part of
// one follows it; never past the end of the drive. The file is read a second
// time for it, so the load itself keeps its one record in memory.
void AnnounceLoad(Program& program, std::int64_t fileBytes) {
  std::int64_t writes = (fileBytes + kSectorSize - 1) / kSectorSize - 1;
  SectorNumber first = program.viewer.currentSector;
  writes = std::min<std::int64_t>(writes, program.drive.totalSectors - first);
  SectorFile again;
  if (writes <= 0 || !again.OpenForReading(PathOf(program))) return;
  program.disk.PrepareWrites(static_cast<std::uint64_t>(first), writes, [&](std::uint8_t* bytes) {
    return again.ReadRecord(bytes) == kSectorSize;
  });
}

// A read beyond the drive ends a transfer quietly; a drive error does not.
bool DriveFailed(std::uint8_t status) { return status != kStatusOk && status != kStatusRefused; }

// The buffer holds zeros, unedited, of a sector the drive's map gives as data.
bool ShowsUnreadZeros(Program& program) {
  const Sector& b = program.sectorBuffer;
  if (program.viewer.modified || std::any_of(b.begin(), b.end(), [](std::uint8_t x) { return x != 0; })) return false;
  const SectorNumber sector = program.viewer.currentSector;
  const DataMap map = program.disk.MapData(sector, 1);
  return std::any_of(map.data.begin(), map.data.end(),
                     [&](const SectorRange& range) { return range.first <= sector && sector < range.end; });
}

// Which sector a save could not read, for the prompt row until the next key.
std::string ReadFailureText(const Program& program, SectorNumber sector) {
  return DosText(kReadFailed) + SectorHex(program.drive, sector);
}
void TellReadFailure(Program& program, SectorNumber sector) {
  Bell(program);
  program.notice = ReadFailureText(program, sector);
}

}  // namespace

void SaveSectors(Program& program, bool askCount) {
  std::string line;
  if (!AskFileName(program, DosText(kSaveAsPrompt), line)) return;
  SectorNumber count = 1;
  if (askCount) ReadSectorNumber(program, DosText(kCountPrompt), false, count);
  if (count <= 0) return;
  TakeFileName(program, line);

  std::string path = PathOf(program);
  bool exists = FileExists(path);
  if (exists && !ReplaceAnswered(program, program.sectorFileName)) return;
  // A sector whose read failed shows zeros that are not its content: read
  // again, it is saved as it is now, or the transfer stops at it before any
  // file is touched. Zeros the drive's map calls a hole are the sector's own.
  if (ShowsUnreadZeros(program) &&
      DriveFailed(ReadSector(program, program.viewer.currentSector, false, ReadFailure::kQuiet)))
    return TellReadFailure(program, program.viewer.currentSector);
  // A file that was not there when asked is made new: one that appears
  // meanwhile is not replaced unasked.
  SectorFile file;
  if (!file.Create(path, exists ? SectorFile::Creation::kReplace : SectorFile::Creation::kNew,
                   {&program.drive.files.files, program.drive.files.SavedFileMode()})) {
    RingOpenFailure(program, file);
    return;
  }
  // Record 0 is the buffer as shown, edits included; the rest come from the
  // drive, but for what its map calls a hole: zeros, left a hole in the file.
  bool complete = file.WriteRecord(program.sectorBuffer.data());
  const SectorNumber total = program.drive.totalSectors;
  auto until = [total](SectorNumber from, SectorNumber n) { return n > total - from ? total : from + n; };
  const SectorNumber first = program.viewer.currentSector + 1;
  DataMapAhead map(program.disk, first, until(first, count - 1));
  for (std::int64_t i = 2; complete && i <= count; ++i) {
    const SectorNumber next = AddSectors(program.drive, program.viewer.currentSector, 1);
    if (next == program.viewer.currentSector + 1 && next < total) {
      const SectorNumber hole = map.FirstDataFrom(next, until(next, count - i + 1)) - next;
      if (hole > 0) {
        complete = file.WriteZeroRecords(hole);
        PassHoleSectors(program, next, hole);
        i += hole - 1;
        continue;
      }
    }
    std::uint8_t status = ReadSector(program, next, true, ReadFailure::kQuiet);
    if (status != kStatusOk) {
      complete = !DriveFailed(status);
      if (!complete) program.notice = ReadFailureText(program, next);
      break;
    }
    complete = file.WriteRecord(program.sectorBuffer.data());
  }
  if (!file.Close()) complete = false;
  if (!complete) Bell(program);
}

void LoadSectors(Program& program) {
  std::string line;
  if (!AskFileName(program, DosText(kLoadFromPrompt), line)) return;
  TakeFileName(program, line);

  SectorFile file;
  if (!file.OpenForReading(PathOf(program))) {
    RingOpenFailure(program, file);
    return;
  }
  bool failed = false;
  std::uint8_t writeStatus = kStatusOk;
  std::int64_t written = 0;
  bool whole = LoadRecord(program, file, failed);
  std::int64_t records = file.Size() / kSectorSize;
  if (records > 1 && AnsweredYes(program, DosText(kFile) + program.sectorFileName + DosText(kSeveralQuestion) +
                                               std::to_string(records) + DosText(kSeveralQuestionEnd))) {
    if (whole) AnnounceLoad(program, file.Size());
    // Every record but the last goes to the drive; the last stays in the
    // buffer, marked modified, for Shift-F2.
    while (whole && !file.AtEnd()) {
      writeStatus = WriteSector(program, program.viewer.currentSector);
      if (writeStatus != kStatusOk) {
        failed = true;
        break;
      }
      ++written;
      std::uint8_t status =
          ReadSector(program, AddSectors(program.drive, program.viewer.currentSector, 1), true, ReadFailure::kQuiet);
      if (status != kStatusOk) {
        failed = failed || DriveFailed(status);
        break;
      }
      whole = LoadRecord(program, file, failed);
    }
  }
  bool allLoaded = file.AtEnd();
  file.Close();
  if (writeStatus != kStatusOk)
    RingWriteFailure(program, writeStatus);
  else if (failed)
    Bell(program);
  else if (written > 0 && allLoaded)
    // The last record is on the screen, not yet on the drive: say so, or it is taken for written.
    program.notice = DosText(kWrittenNotice) + std::to_string(written) + DosText(kLastInBufferNotice);
}

bool ReplaceAnswered(Program& program, const std::string& name) {
  return AnsweredYes(program, DosText(kFile) + name + DosText(kExistsQuestion));
}

}  // namespace glim2
