// Start-up's choice of the NBD backend: an NBD URI, or an image file whose
// header names a container format (qcow2, VMDK, VHDX, VDI, VPC, QED). A raw
// image and a device stay with the POSIX backend.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_services.h"
#include "disk/drive_map.h"
#include "disk/nbd_disk.h"

namespace glim2 {

// GLIM2_NBD_TIMEOUT: seconds (a decimal fraction is allowed) a request may
// wait for its answer; missing, invalid or not above zero gives 30.
std::chrono::milliseconds NbdTimeout(const EnvironmentLookup& environment);

// What the NBD backend would connect to for the path, or nothing when the
// path is for the POSIX backend. An image that cannot be opened for writing
// is served read-only.
std::optional<NbdSource> NbdSourceFor(const std::string& path, bool readOnly, const EnvironmentLookup& environment);

// What start-up asks of an image, and what it learns of it.
struct ImageChoice {
  // The format the user named (--format), taken without probing; empty: the
  // file's header tells it.
  std::string format;
  std::string formatTaken;        // the container format served; empty: raw or a device
  std::vector<std::string> uses;  // the files the image uses besides itself
};

// The NBD backend for the path, or null when the path is not for it (raw
// data, a device, the format raw named). When it cannot connect, or the
// image names files it may not use (see ListImageFiles), it reports no
// extended services and its fault says why, so start-up ends as for a
// missing drive. An image is opened once, its files too, and qemu-nbd is
// handed those open files.
std::unique_ptr<DiskServices> OpenNbdDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                           ImageChoice& image);
// The same with the format probed; the files the image uses go to imageFiles.
std::unique_ptr<DiskServices> OpenNbdDrive(const std::string& path, bool readOnly, const EnvironmentLookup& environment,
                                           std::vector<std::string>* imageFiles = nullptr);

}  // namespace glim2
