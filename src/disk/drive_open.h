// The backend of a drive path, chosen in one place for glim2 and glim2-undo:
// an NBD URI or a container image goes through NBD, everything else (a raw
// image, a device) through the POSIX backend.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/drive_map.h"

namespace glim2 {

// imageFiles, when given, receives the files an image uses besides itself.
std::unique_ptr<DiskServices> OpenDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                        std::vector<std::string>* imageFiles = nullptr);

}  // namespace glim2
