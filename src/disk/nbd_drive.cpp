#include "disk/nbd_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "disk/image_files.h"
#include "disk/image_format.h"
#include "disk/refused_drive.h"
#include "disk/regular_file.h"

namespace glim2 {

std::chrono::milliseconds NbdTimeout(const EnvironmentLookup& environment) {
  const char* value = environment("GLIM2_NBD_TIMEOUT");
  if (value == nullptr || *value == '\0') return kDefaultNbdTimeout;
  char* end = nullptr;
  double seconds = std::strtod(value, &end);
  // A day at most: beyond that a "timeout" is no longer a bound anyone waits for.
  if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400) return kDefaultNbdTimeout;
  // Rounding alone would turn 0.0004 into 0 ms; the floor makes it 1 ms, while 2.5 gives 2500.
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

namespace {

// The image as the POSIX backend opens a drive: links on the way followed
// only as a shared folder's rule allows, the name resolved once.
int OpenImage(const std::string& path) {
  NamePlace place;
  FileRefusal refusal = FileRefusal::kNone;
  if (!FindNamePlace(path, place, refusal) || place.last.empty()) return -1;
  return ::openat(place.folder, place.last.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
}

bool OpensForWriting(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

std::optional<NbdSource> NbdSourceFor(const std::string& path, bool readOnly, const EnvironmentLookup& environment) {
  NbdSource source;
  source.readOnly = readOnly;
  source.timeout = NbdTimeout(environment);
  if (IsNbdUri(path)) {
    source.uri = path;
    return source;
  }
  source.imageFormat = ImageFormatOfFile(path);
  if (source.imageFormat.empty()) return std::nullopt;
  source.image = path;
  // With readOnly asked for, the image is not opened for writing at all; otherwise one trial open
  // decides.
  source.readOnly = readOnly || !OpensForWriting(path);
  return source;
}

std::unique_ptr<DiskServices> OpenNbdDrive(const std::string& path, bool readOnly,
                                           const EnvironmentLookup& environment, ImageChoice& image) {
  NbdSource source;
  source.readOnly = readOnly;
  source.timeout = NbdTimeout(environment);
  if (IsNbdUri(path)) {
    source.uri = path;
    return std::make_unique<NbdDisk>(source);
  }
  if (image.format == "raw") return nullptr;
  // Opened once: the header read here is the one qemu-nbd reads, through
  // the same open file. One that cannot be opened is the POSIX backend's to
  // explain, a refused link included.
  auto file = std::make_shared<const HeldFile>(OpenImage(path));
  if (file->fd() < 0) return nullptr;
  std::string format = image.format.empty() ? ImageFormatOfOpenFile(file->fd(), path) : image.format;
  if (format.empty()) return nullptr;
  ImageFiles files = ListImageFiles(file, path, format, image.format.empty(), AnyImageFilesAllowed(environment));
  if (!files.refusal.empty()) return std::make_unique<RefusedDrive>(DriveFault{path, files.refusal});
  source.image = path;
  source.imageFormat = format;
  source.imageOptions = files.options;
  source.imageFiles = files.held;
  source.imageFilesOnly = files.heldOnly;
  // Whether the open file may be written, not whatever the name holds now.
  source.readOnly = readOnly || !OpensForWriting("/proc/self/fd/" + std::to_string(file->fd()));
  image.formatTaken = format;
  image.uses = files.uses;
  return std::make_unique<NbdDisk>(source);
}

std::unique_ptr<DiskServices> OpenNbdDrive(const std::string& path, bool readOnly,
                                           const EnvironmentLookup& environment,
                                           std::vector<std::string>* imageFiles) {
  ImageChoice image;
  std::unique_ptr<DiskServices> drive = OpenNbdDrive(path, readOnly, environment, image);
  if (imageFiles != nullptr && !image.formatTaken.empty()) *imageFiles = image.uses;
  return drive;
}

}  // namespace glim2
