#include "editor/tools/file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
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

const std::string kAskName = "Сохранить файл в ["_dos;
const std::string kAskNameEnd = "]: "_dos;
const std::string kFile = "Файл \""_dos;
const std::string kSaving = "Сохранено "_dos;
const std::string kOf = " из "_dos;
const std::string kBytes = " байт"_dos;
const std::string kInto = " в "_dos;
const std::string kEscStops = " (Esc - прервать)"_dos;
const std::string kContiguous = " (кластеры взяты подряд)"_dos;
const std::string kTaken = "; часть кластеров занята другими файлами"_dos;
const std::string kPartSuffix = ".part";
const std::string kPartIsLink = ": ссылка, запись через неё отказана"_dos;
const std::string kNotCreated = ": не создаётся"_dos;
const std::string kAppeared = ": появился во время сохранения, данные остались в "_dos;
const std::string kNotRenamed = ": не переименовывается, данные остались в "_dos;
const std::string kWriteFailed = "ошибка записи в файл"_dos;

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
    {ExtentStop::kBlockMapDamaged, "карта блоков файла повреждена"},
};

std::string StopText(ExtentStop stop) {
  for (const StopLine& line : kStopLines)
    if (line.stop == stop) return Cp866FromUtf8(line.text);
  return {};
}

// "/" would make a folder of the name; a control code has no business in one.
template <class Char>
Char Cleaned(Char c) {
  return c == '/' || c < 0x20 || c == 0x7F ? Char{'_'} : c;
}

// "." and ".." name folders that are there already.
void NoDotsOnly(std::string& name) {
  if (name.find_first_not_of('.') == std::string::npos && name.size() <= 2) std::fill(name.begin(), name.end(), '_');
  if (name.empty()) name = "_";
}

// The copy itself: extents in order, from the drive through one buffer.
struct Copy {
  Copy(Program& p, int file, std::uint64_t bytes) : program(p), fd(file), size(bytes) {}
  Program& program;
  int fd;
  std::uint64_t size;
  std::unique_ptr<std::uint8_t[]> buffer = std::make_unique<std::uint8_t[]>(std::size_t{kChunkSectors} * kSectorSize);
  std::uint64_t written = 0;
  std::string failure;  // why it stopped, when it did
  bool escaped = false;

  bool Put(const std::uint8_t* bytes, std::uint64_t length) {
    if (!WriteAll(fd, bytes, length)) {
      failure = kWriteFailed;
      return false;
    }
    written += length;
    ShowPrompt(program.console, kSaving + DecimalText(written) + kOf + DecimalText(size) + kBytes + kEscStops);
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
    if (e.kind == FileExtent::kZeros) std::memset(buffer.get(), 0, std::size_t{kChunkSectors} * kSectorSize);
    SectorNumber sector = e.sector;
    while (left > 0) {
      std::uint64_t n = std::min<std::uint64_t>(left, std::uint64_t{kChunkSectors} * kSectorSize);
      if (e.kind == FileExtent::kSectors) {
        auto sectors = static_cast<std::uint32_t>((n + kSectorSize - 1) / kSectorSize);
        if (PeekSectors(program.disk, program.drive.totalSectors, sector, sectors, buffer.get()) != kStatusOk) {
          failure = "ошибка чтения сектора "_dos + SectorHex(program.drive, sector);
          return false;
        }
        sector += sectors;
      }
      if (!Put(buffer.get(), n)) return false;
      left -= n;
    }
    return true;
  }
};

// The folder of a path, for the sync that makes the rename last.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Moves the finished file to its name; over what stands there only when the
// user agreed to replace it. 0, or the errno.
int Rename(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link is made only where no name stands.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// NAME.part, within the folder's limit of a name's length: a name near the
// limit gives up its end for the suffix, never inside a UTF-8 character.
std::string PartPath(const std::string& host) {
  const std::size_t slash = host.find_last_of('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const long most = ::pathconf(FolderOf(host).c_str(), _PC_NAME_MAX);
  if (most <= static_cast<long>(kPartSuffix.size()) ||
      host.size() - base + kPartSuffix.size() <= static_cast<std::size_t>(most))
    return host + kPartSuffix;
  std::size_t keep = base + static_cast<std::size_t>(most) - kPartSuffix.size();
  while (keep > base && (static_cast<unsigned char>(host[keep]) & 0xC0) == 0x80) --keep;
  return host.substr(0, keep) + kPartSuffix;
}

}  // namespace

SaveName SaveNameOfUtf16(std::span<const std::uint16_t> units) {
  std::vector<std::uint16_t> cleaned(units.begin(), units.end());
  for (std::uint16_t& u : cleaned) u = Cleaned(u);
  SaveName name;
  name.host = Utf8FromUtf16(cleaned);
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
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
  name.host = StreamUtf8FromCp866(name.shown);
  return name;
}

SaveName SaveNameOfUtf8(std::string_view text) {
  SaveName name;
  for (char c : text) name.host += static_cast<char>(Cleaned(static_cast<unsigned char>(c)));
  NoDotsOnly(name.host);
  name.shown = Cp866FromUtf8(name.host);
  for (char& c : name.shown)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) c = '?';
  return name;
}

std::string SaveFile(Program& program, const SaveName& name, ExtentSource& extents) {
  std::optional<std::string> line = ReadPromptLine(program.console, kAskName + name.shown + kAskNameEnd);
  if (!line || *line == "*") return {};
  const std::string shown = line->empty() ? name.shown : *line;
  const std::string host = line->empty() ? name.host : StreamUtf8FromCp866(*line);
  struct stat seen {};
  const bool exists = ::lstat(host.c_str(), &seen) == 0;
  if (exists && !ReplaceAnswered(program, shown)) return {};

  const std::string part = PartPath(host);
  const std::string partShown = part == host + kPartSuffix ? shown + kPartSuffix : Cp866FromUtf8(part);
  // A link at NAME.part is never written through, whoever made it.
  if (::lstat(part.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode)) {
    Bell(program);
    return partShown + kPartIsLink;
  }
  FileRefusal refusal = FileRefusal::kNone;
  int fd = OpenRegularFile(part, O_WRONLY | O_CREAT | O_TRUNC, refusal);
  if (fd < 0) {
    Bell(program);
    std::string why = RefusalText(refusal);
    return why.empty() ? partShown + kNotCreated : why;
  }
  Copy copy(program, fd, extents.Size());
  FileExtent extent;
  bool whole = true;
  while (whole && extents.Next(extent)) whole = copy.Take(extent);
  if (whole && extents.Stop() != ExtentStop::kNone) {
    whole = false;
    copy.failure = StopText(extents.Stop());
  }
  // Synced before the rename, so that the name never stands for less.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (whole && !(synced && closed)) {
    whole = false;
    copy.failure = kWriteFailed;
  }
  ClearPromptLines(program.console);
  const std::string saved = kSaving + DecimalText(copy.written) + kBytes;
  if (!whole) {
    Bell(program);
    return saved + kOf + DecimalText(extents.Size()) + kInto + partShown + ": " + copy.failure;
  }
  if (int error = Rename(part, host, exists); error != 0) {
    Bell(program);
    return kFile + shown + "\"" + (error == EEXIST ? kAppeared : kNotRenamed) + partShown;
  }
  if (int folder = ::open(FolderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  std::string said = saved + kInto + shown;
  if (extents.Contiguous()) said += kContiguous;
  if (extents.TakenByOthers()) said += kTaken;
  return said;
}

}  // namespace glim2
