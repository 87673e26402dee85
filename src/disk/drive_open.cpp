/*
 * Tries NBD first and falls back to the POSIX backend; the second overload wraps the first and
 * hands on only the file list.
 */
#include "disk/drive_open.h"

#include "disk/nbd_drive.h"
#include "disk/posix_disk.h"

namespace glim2 {

std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        ImageChoice& image) {
  // A null result means the path is not NBD's to open, so it goes on as a raw drive.
  if (auto nbd = OpenNbdDrive(path, readOnly, environment, image)) return nbd;
  return std::make_unique<PosixDisk>(path, readOnly, WriteInUseRequested(environment));
}

std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        std::vector<std::string>* imageFiles) {
  ImageChoice image;
  std::unique_ptr<DiskServices> drive = OpenDrive(path, readOnly, environment, image);
  // With no format taken, the caller's list keeps whatever it held before.
  if (imageFiles != nullptr && !image.formatTaken.empty()) *imageFiles = image.uses;
  return drive;
}

}  // namespace glim2
