/*
 * Tries the NBD backend first; when that returns null, the path goes to PosixDisk, along with the
 * write-in-use switch read from the environment.
 */
#include "disk/drive_open.h"

#include "disk/nbd_drive.h"
#include "disk/posix_disk.h"

namespace glim2 {

std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        std::vector<std::string>* imageFiles) {
  if (auto nbd = OpenNbdDrive(path, readOnly, environment, imageFiles)) return nbd;
  return std::make_unique<PosixDisk>(path, readOnly, WriteInUseRequested(environment));
}

}  // namespace glim2
