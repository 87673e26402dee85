// The backend of a drive path, chosen in one place for glim2 and glim2-undo:
// an NBD URI or a container image goes through NBD, everything else (a raw
// image, a device) through the POSIX backend.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/drive_map.h"
#include "disk/nbd_drive.h"

namespace glim2 {

// image names the format to take (--format) and receives the format taken
// and the files an image uses besides itself.
std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        ImageChoice& image);
// The same with the format told by the file; imageFiles, when given,
// receives the files an image uses besides itself.
std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        std::vector<std::string>* imageFiles = nullptr);

}  // namespace glim2
