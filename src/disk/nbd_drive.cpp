/*
 * Decides from a path whether NBD serves the drive, and builds it. NbdSourceFor sorts the path
 * into a URI, a container image or neither; OpenNbdDrive turns that into an NbdDisk, a
 * RefusedDrive carrying the reason, or null. The environment supplies the timeout and goes into
 * the check of an image's files.
 */
#include "disk/nbd_drive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "disk/image_files.h"
#include "disk/image_format.h"
#include "disk/refused_drive.h"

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
                                           const EnvironmentLookup& environment,
                                           std::vector<std::string>* imageFiles) {
  std::optional<NbdSource> source = NbdSourceFor(path, readOnly, environment);
  if (!source) return nullptr;
  if (!source->image.empty()) {
    // Listed before qemu-nbd opens anything: it would follow every name.
    ImageFiles files = ListImageFiles(source->image, source->imageFormat, AnyImageFilesAllowed(environment));
    if (!files.refusal.empty()) return std::make_unique<RefusedDrive>(DriveFault{path, files.refusal});
    // Set only for an accepted image: a URI or a refusal leaves the caller's list as it was.
    if (imageFiles != nullptr) *imageFiles = files.uses;
  }
  return std::make_unique<NbdDisk>(*source);
}

}  // namespace glim2
