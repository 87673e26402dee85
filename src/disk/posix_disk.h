// Disk services over one file descriptor: a disk image or a block device,
// 512-byte sectors by number.
#pragma once
#include <sys/types.h>

#include <string>

#include "disk/disk_services.h"

namespace glim2 {

class PosixDisk : public DiskServices {
 public:
  // Opens read-write, or read-only when that is all the path allows or when
  // readOnly is asked for; then every write fails with a status.
  explicit PosixDisk(const std::string& path, bool readOnly = false);
  ~PosixDisk() override;
  PosixDisk(const PosixDisk&) = delete;
  PosixDisk& operator=(const PosixDisk&) = delete;

  bool ExtensionsPresent() override { return fd_ >= 0; }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override;
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  DriveFault Fault() const override { return fault_; }

  bool writable() const { return writable_; }

 private:
  int fd_ = -1;
  DriveFault fault_;  // the path and the system's reason once it proved unusable
  bool writable_ = false;
  off_t imageBytes_ = -1;  // size of a regular file; -1 for a device
};

}  // namespace glim2
