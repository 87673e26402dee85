#include "editor/tools/file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/cp866.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "disk/regular_file.h"
#include "disk/sector_peek.h"
#include "editor/sector_text.h"
#include "editor/tools/refusal_text.h"
#include "editor/tools/sector_files.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

constexpr std::string_view kAskName = "Сохранить файл в [";
constexpr std::string_view kAskNameEnd = "]: ";
constexpr std::string_view kFile = "Файл \"";
constexpr std::string_view kFileOf = "Файл ";
constexpr std::string_view kSaving = "Сохранено ";
constexpr std::string_view kOf = " из ";
constexpr std::string_view kInto = " в ";
constexpr std::string_view kEscStops = " (Esc - прервать)";
constexpr std::string_view kContiguous = " (кластеры взяты подряд)";
constexpr std::string_view kTaken = "; часть кластеров занята другими файлами";
const std::string kPartSuffix = ".part";
constexpr std::string_view kPartIsLink = ": ссылка, запись через неё отказана";
constexpr std::string_view kNotCreated = ": не создаётся";
constexpr std::string_view kAppeared = ": появился во время сохранения, данные остались в ";
constexpr std::string_view kNotRenamed = ": не переименовывается, данные остались в ";
constexpr std::string_view kWriteFailed = "ошибка записи в файл";
constexpr std::string_view kNoSpace = "на диске нет места";
constexpr std::string_view kLargerThanFree = " больше свободного места (";
constexpr std::string_view kSaveAnyway = "). Сохранить? [N]: \a";

// " 43 байта": a count of bytes and its noun.
std::string Bytes(std::uint64_t count) { return " " + DosPlural(count, "байт", "байта", "байт"); }

// 1 MiB a request: large enough that a system call costs nothing beside it.
constexpr std::uint32_t kChunkSectors = 2048;

// Why the extents ended early, for every stop but kNone.
struct StopLine {
  ExtentStop stop;
  std::string_view text;
};
constexpr StopLine kStopLines[] = {
    {ExtentStop::kChainEnds, "цепочка кластеров кончилась раньше размера"},
    {ExtentStop::kLoop, "цепочка кластеров замкнулась в кольцо"},
    {ExtentStop::kFreeCluster, "цепочка дошла до свободного кластера"},
    {ExtentStop::kBadCluster, "цепочка дошла до сбойного кластера"},
    {ExtentStop::kReservedCluster, "цепочка дошла до зарезервированного кластера"},
    {ExtentStop::kOutsideVolume, "цепочка вышла за пределы тома"},
    {ExtentStop::kFatUnreadable, "FAT не читается"},
    {ExtentStop::kRunsEnd, "отрезки данных кончились раньше размера"},
    {ExtentStop::kRunOutsideVolume, "отрезок данных вне тома"},
    {ExtentStop::kRunNegativeLcn, "отрезок данных вне тома (LCN меньше 0)"},
    {ExtentStop::kBlockMapDamaged, "карта блоков файла повреждена"},
    {ExtentStop::kUnitUnreadable, "сжатый блок с байта @ не читается"},
    {ExtentStop::kUnitNotDecompressed, "сжатый блок с байта @ не распаковывается"},
};

std::string StopText(ExtentStop stop) {
  for (const StopLine& line : kStopLines)
    if (line.stop == stop) return DosText(line.text);
  return {};
}

// The same, "@" in it standing for the byte of the file where it stopped.
std::string StopText(ExtentStop stop, std::uint64_t at) {
  std::string text = StopText(stop);
  if (std::size_t mark = text.find('@'); mark != std::string::npos) text.replace(mark, 1, DecimalText(at));
  return text;
}

// "/" would make a folder of the name; a control code has no business in one.
template <class Char>
Char Cleaned(Char c) {
  // Callers pass bytes as unsigned char: as a signed char 0x80 is -128, below 0x20, and would
  // become "_".
  return c == '/' || c < 0x20 || c == 0x7F ? Char{'_'} : c;
}

// "." and ".." name folders that are there already.
void NoDotsOnly(std::string& name) {
  // ".." becomes "__", while "..." is an ordinary name and stays. An empty name passes this test
  // unchanged and gets its "_" below.
  if (name.find_first_not_of('.') == std::string::npos && name.size() <= 2) std::fill(name.begin(), name.end(), '_');
  if (name.empty()) name = "_";
}

// A write that failed for want of room, which the user mends elsewhere.
bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

// The copy itself: extents in order, from the drive through one buffer;
// zeros are left as a hole, so a sparse file stays sparse.
struct Copy {
  Copy(Program& p, int file, std::uint64_t bytes) : program(p), fd(file), size(bytes) {}
  Program& program;
  int fd;
  std::uint64_t size;
  // No larger than the file: a folder's thousands of small files each take a
  // buffer, which the reads fill before anything is written from it.
  std::uint32_t bufferSectors =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>((size + kSectorSize - 1) / kSectorSize, 1, kChunkSectors));
  std::unique_ptr<std::uint8_t[]> buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{bufferSectors} * kSectorSize);
  std::uint64_t written = 0;  // the file's bytes given so far, holes included
  std::string failure;        // why it stopped, when it did
  SaveProgress progress;      // the progress line of a folder's save, else the file's own
  bool escaped = false;
  bool noRoom = false;
  bool endsInHole = false;  // the size is then set past it

  bool Failed(int error) {
    noRoom = NoRoom(error);
    failure = noRoom ? DosText(kNoSpace) : DosText(kWriteFailed);
    return false;
  }

  bool Put(const std::uint8_t* bytes, std::uint64_t length) {
    endsInHole = false;
    if (!WriteAll(fd, bytes, length)) return Failed(errno);
    return Given(length);
  }

  // The file's size is set at the end, past the last hole.
  bool Skip(std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(INT64_MAX) - written ||
        ::lseek(fd, static_cast<off_t>(length), SEEK_CUR) < 0)
      return Failed(EFBIG);
    if (length != 0) endsInHole = true;
    return Given(length);
  }

  bool Given(std::uint64_t length) {
    written += length;
    ShowPrompt(program.console, progress ? progress(written) + DosText(kEscStops)
                                         : DosText(kSaving) + DecimalText(written) + DosText(kOf) + DecimalText(size) +
                                               Bytes(size) + DosText(kEscStops));
    program.console.PresentThrottled();
    if (program.console.KeyPressedThrottled()) {
      KeyCode key = ReadKeyCode(program);
      if (key == kEsc || key == kEndOfInput) {
        escaped = true;
        failure = "прервано клавишей Esc"_dos;
        return false;
      }
    }
    return true;
  }

  bool Take(const FileExtent& e) {
    std::uint64_t left = e.bytes;
    if (e.kind == FileExtent::kBytes) return Put(e.literal.data(), std::min<std::uint64_t>(left, e.literal.size()));
    if (e.kind == FileExtent::kZeros) return Skip(left);
    SectorNumber sector = e.sector;
    while (left > 0) {
      std::uint64_t n = std::min<std::uint64_t>(left, std::uint64_t{bufferSectors} * kSectorSize);
      auto sectors = static_cast<std::uint32_t>((n + kSectorSize - 1) / kSectorSize);
      if (PeekSectors(program.disk, program.drive.totalSectors, sector, sectors, buffer.get()) != kStatusOk) {
        failure = "ошибка чтения сектора "_dos + SectorHex(program.drive, sector);
        return false;
      }
      sector += sectors;
      if (!Put(buffer.get(), n)) return false;
      left -= n;
    }
    return true;
  }
};

// Moves the finished file to its name in the folder; over what stands there
// only when the user agreed to replace it, and then only where the
// protected-regular rule lets the user replace it. 0, or the errno.
int Rename(int folder, const std::string& from, const std::string& to, bool replace) {
  if (replace) {
    struct stat folderInfo {
    }, target{};
    if (::fstat(folder, &folderInfo) == 0 && ::fstatat(folder, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
        !MayReplace(folderInfo, target))
      return EPERM;
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link is made only where no name stands.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

// What stands at the target, refused when it is no regular file (a folder
// fails the rename by itself), a file the drive is made of, or another
// user's in a shared folder. exists: a file stands there.
FileRefusal TargetRefusal(const Program& program, const NamePlace& place, bool& exists) {
  struct stat target {
  }, folder{};
  exists = ::fstatat(place.folder, place.last.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists || S_ISDIR(target.st_mode)) return FileRefusal::kNone;
  if (!S_ISREG(target.st_mode)) return FileRefusal::kNotAFile;
  for (const FileIdentity& file : program.drive.files.files)
    if (SameFile(target, file)) return FileRefusal::kDriveFile;
  if (::fstat(place.folder, &folder) == 0 && !MayReplace(folder, target)) return FileRefusal::kForeignFile;
  return FileRefusal::kNone;
}

// The last part of a name with a suffix, within the folder's limit of a
// name's length: a name near the limit gives up its end for the suffix,
// never inside a UTF-8 character.
std::string WithSuffix(int folder, const std::string& last, const std::string& suffix) {
  const long most = ::fpathconf(folder, _PC_NAME_MAX);
  if (most <= static_cast<long>(suffix.size()) || last.size() + suffix.size() <= static_cast<std::size_t>(most))
    return last + suffix;
  std::size_t keep = static_cast<std::size_t>(most) - suffix.size();
  while (keep > 0 && (static_cast<unsigned char>(last[keep]) & 0xC0) == 0x80) --keep;
  return last.substr(0, keep) + suffix;
}

// NAME.part made new, never one that stands there already (another user's,
// or an earlier save's): NAME.1.part, NAME.2.part, ... when it does. The
// descriptor, or -1; partName: NAME.part on the way in, the name taken in the
// folder on the way out. A link at NAME.part is never written through,
// whoever made it: -1 and `link` then. O_EXCL never follows one, so it is
// looked for only where the name was taken.
int CreatePart(const Program& program, const NamePlace& place, std::string& partName, bool& link) {
  for (int n = 0; n < 100; ++n) {
    if (n != 0) partName = WithSuffix(place.folder, place.last, "." + std::to_string(n) + kPartSuffix);
    int fd = ::openat(place.folder, partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      program.drive.files.SavedFileMode());
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat seen {};
    if (n == 0 && ::fstatat(place.folder, partName.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(seen.st_mode)) {
      link = true;
      return -1;
    }
  }
  return -1;
}

// The question before a save that may not fit: true for "Y" or "y" only.
bool LargerThanFreeAnswered(Program& program, const NamePlace& place, std::uint64_t dataBytes) {
  struct statvfs space {};
  if (::fstatvfs(place.folder, &space) != 0) return true;
  const std::uint64_t free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (dataBytes <= free) return true;
  return AnsweredWith(program.console,
                      DosText(kFileOf) + DecimalText(dataBytes) + Bytes(dataBytes) + DosText(kLargerThanFree) +
                          DecimalText(free) + Bytes(free) + DosText(kSaveAnyway),
                      'Y');
}

}  // namespace

SaveName SaveNameOfUtf16(std::span<const std::uint16_t> units) {
  std::vector<std::uint16_t> cleaned(units.begin(), units.end());
  for (std::uint16_t& u : cleaned) u = Cleaned(u);
  SaveName name;
  name.host = Utf8FromUtf16(cleaned);
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    // One shown character for each UTF-16 unit, "?" where there is no usable code.
    std::optional<std::uint8_t> code = Cp866FromUtf16At(cleaned, i);
    // Picture glyphs map back to the codes the console obeys.
    name.shown += code && !IsConsoleControl(*code) ? static_cast<char>(*code) : '?';
  }
  NoDotsOnly(name.host);
  NoDotsOnly(name.shown);
  return name;
}

SaveName SaveNameOfCp866(std::string_view text) {
  SaveName name;
  for (char c : text) name.shown += static_cast<char>(Cleaned(static_cast<unsigned char>(c)));
  NoDotsOnly(name.shown);
  // Converted from the cleaned name, so both forms carry the same replacements.
  name.host = StreamUtf8FromCp866(name.shown);
  return name;
}

SaveName SaveNameOfUtf8(std::string_view text) {
  SaveName name;
  for (char c : text) name.host += static_cast<char>(Cleaned(static_cast<unsigned char>(c)));
  NoDotsOnly(name.host);
  // Here the host name comes first and the shown one is derived from it, so a "?" put in below
  // never reaches the host file.
  name.shown = Cp866FromUtf8(name.host);
  for (char& c : name.shown)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) c = '?';
  return name;
}

std::string SaveFile(Program& program, const SaveName& name, ExtentSource& extents) {
  std::optional<std::string> line =
      ReadPromptLine(program.console, DosText(kAskName) + name.shown + DosText(kAskNameEnd));
  if (!line || *line == "*") return {};
  const std::string shown = line->empty() ? name.shown : *line;
  const std::string host = line->empty() ? name.host : StreamUtf8FromCp866(*line);
  return SaveFileTo(program, shown, host, extents).said;
}

SaveOutcome SaveFileTo(Program& program, const std::string& shown, const std::string& host, ExtentSource& extents,
                       const SaveProgress& progress, DeferredRenames* deferred, const NamePlace* in,
                       const timespec* times, bool fresh) {
  // The folder is held from here on: every name below is taken in it.
  NamePlace place;
  FileRefusal refusal = FileRefusal::kNone;
  bool exists = false;
  // A name not there yet in the folder the caller found is looked up no further:
  // FindNamePlace would end in that folder too.
  const std::string last = host.substr(host.rfind('/') + 1);
  struct stat there {};
  bool found = false, absent = false;
  if (in && !last.empty() && last != "." && last != ".." &&
      (fresh || (::fstatat(in->folder, last.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT))) {
    place.folder = ::fcntl(in->folder, F_DUPFD_CLOEXEC, 0);
    place.last = last;
    place.throughLink = in->throughLink;
    found = absent = place.folder >= 0;
  } else {
    found = FindNamePlace(host, place, refusal);
  }
  // Nothing stood at the name a moment ago (or in a folder this save made):
  // nothing there to refuse. One that appears after is found by the part's
  // O_EXCL and the rename that never replaces.
  if (found && !absent) refusal = TargetRefusal(program, place, exists);
  if (refusal != FileRefusal::kNone) {
    Bell(program);
    return {RefusalText(refusal)};
  }
  // A folder on the way that is not there leaves the search in the last one
  // found: nothing is made there.
  if (!found || place.folder < 0) {
    Bell(program);
    return {shown + kPartSuffix + DosText(kNotCreated)};
  }
  if (exists && !ReplaceAnswered(program, shown)) return {};
  if (!LargerThanFreeAnswered(program, place, extents.DataBytes())) return {};

  std::string part = WithSuffix(place.folder, place.last, kPartSuffix);
  bool partIsLink = false;
  int fd = CreatePart(program, place, part, partIsLink);
  if (partIsLink) {
    Bell(program);
    return {shown + kPartSuffix + DosText(kPartIsLink)};
  }
  // The part as the user typed the name, unless its end was given up.
  const std::string partShown =
      part.starts_with(place.last)
          ? shown + part.substr(place.last.size())
          : Cp866FromUtf8((host.ends_with(place.last) ? host.substr(0, host.size() - place.last.size()) : "") + part);
  if (fd < 0) {
    Bell(program);
    return {partShown + DosText(kNotCreated)};
  }
  Copy copy(program, fd, extents.Size());
  copy.progress = progress;
  FileExtent extent;
  bool whole = true;
  while (whole && extents.Next(extent)) whole = copy.Take(extent);
  if (whole && extents.Stop() != ExtentStop::kNone) {
    whole = false;
    copy.failure = StopText(extents.Stop(), copy.written);
  }
  // The size past a last hole, of a part kept too; then synced before the
  // rename, so that the name never stands for less.
  int error = 0;
  if (copy.endsInHole && ::ftruncate(fd, static_cast<off_t>(copy.written)) != 0) error = errno;
  // After the last write and the size, which would change them; through the
  // descriptor, so the name is not looked up again.
  if (times && error == 0 && ::futimens(fd, times) != 0) error = errno;
  if (error == 0 && !deferred && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (whole && error != 0) whole = copy.Failed(error);
  ClearPromptLines(program.console);
  const std::string saved = DosText(kSaving) + DecimalText(copy.written) + Bytes(copy.written);
  if (!whole) {
    Bell(program);
    // What a full disk left is of no use and takes the room the user needs.
    if (copy.noRoom && ::unlinkat(place.folder, part.c_str(), 0) == 0)
      return {saved + DosText(kOf) + DecimalText(extents.Size()) + ": " + DosText(kNoSpace), false, copy.escaped};
    return {saved + DosText(kOf) + DecimalText(extents.Size()) + DosText(kInto) + partShown + ": " + copy.failure,
            false, copy.escaped};
  }
  std::string said = saved + DosText(kInto) + shown;
  if (extents.Contiguous()) said += DosText(kContiguous);
  if (extents.TakenByOthers()) said += DosText(kTaken);
  if (deferred) {
    if (!deferred->Add(place.folder, {-1, part, place.last, exists, shown, partShown}, copy.written)) {
      Bell(program);
      return {DosText(kFile) + shown + "\"" + DosText(kNotRenamed) + partShown};
    }
    return {said, true};
  }
  if (error = Rename(place.folder, part, place.last, exists); error != 0) {
    Bell(program);
    return {DosText(kFile) + shown + "\"" + (error == EEXIST ? DosText(kAppeared) : DosText(kNotRenamed)) + partShown};
  }
  if (int folder = ::openat(place.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {said, true};
}

DeferredRenames::~DeferredRenames() {
  for (int fd : folders) ::close(fd);
}

bool DeferredRenames::Add(int folder, DeferredRename item, std::uint64_t written) {
  // Files of one folder follow one another: they share its descriptor.
  struct stat b {};
  if (folders.empty() || ::fstat(folder, &b) != 0 || b.st_dev != lastDevice || b.st_ino != lastInode) {
    // Opened for reading (the place holds it as a path only), so that it can be synced.
    int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat a {};
    if (copy < 0) return false;
    if (::fstat(copy, &a) != 0) {
      ::close(copy);
      return false;
    }
    folders.push_back(copy);
    lastDevice = a.st_dev;
    lastInode = a.st_ino;
  }
  item.folder = folders.back();
  items.push_back(std::move(item));
  bytes += written;
  return true;
}

bool DeferredRenames::Full() const {
  constexpr std::size_t kFiles = 32768, kFolders = 256;
  constexpr std::uint64_t kBytes = std::uint64_t{1} << 30;
  return items.size() >= kFiles || folders.size() >= kFolders || bytes >= kBytes;
}

std::vector<std::string> FinishRenames(DeferredRenames& deferred) {
  std::vector<std::string> failures(deferred.items.size());
  // One sync of each file system the parts lie on, before any name is given.
  std::vector<dev_t> synced;
  bool whole = true;
  for (int fd : deferred.folders) {
    struct stat s {};
    if (::fstat(fd, &s) != 0 || std::find(synced.begin(), synced.end(), s.st_dev) != synced.end()) continue;
    synced.push_back(s.st_dev);
    if (::syncfs(fd) != 0) whole = false;
  }
  for (std::size_t i = 0; i < deferred.items.size(); ++i) {
    const DeferredRename& r = deferred.items[i];
    int error = whole ? Rename(r.folder, r.part, r.last, r.exists) : EIO;
    if (!whole)
      failures[i] = DosText(kWriteFailed) + DosText(kInto) + r.partShown;
    else if (error != 0)
      failures[i] =
          DosText(kFile) + r.shown + "\"" + (error == EEXIST ? DosText(kAppeared) : DosText(kNotRenamed)) + r.partShown;
  }
  for (int fd : deferred.folders) {
    ::fsync(fd);
    ::close(fd);
  }
  deferred.folders.clear();
  deferred.items.clear();
  deferred.bytes = 0;
  return failures;
}

}  // namespace glim2
