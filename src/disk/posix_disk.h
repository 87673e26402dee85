// Disk services over one file descriptor: a disk image or a block device,
// 512-byte sectors by number. An image whose size is no multiple of 512 has
// a partial last sector: zeros past the end of the file, written only up to
// it. A drive of 0 bytes does not open (ExtensionsPresent() is false).
#pragma once
#include <sys/types.h>

#include <string>

#include "disk/disk_services.h"

namespace glim2 {

class PosixDisk : public DiskServices {
 public:
  // Opens read-write, or read-only when that is all the path allows or when
  // readOnly is asked for; then every write fails with a status. A block
  // device is opened for writing exclusively (O_EXCL): one the system holds (a
  // mounted file system, device-mapper, RAID, swap) opens read-only and is
  // marked in use, unless writeInUse says to write it all the same. So is an
  // image or a device with a loop device stacked on it that is, one a FUSE
  // mount serves (DriveInUse) and one another process locks (qemu). A link
  // on the way is followed only as regular_file.h says.
  explicit PosixDisk(const std::string& path, bool readOnly = false, bool writeInUse = false);
  ~PosixDisk() override;
  PosixDisk(const PosixDisk&) = delete;
  PosixDisk& operator=(const PosixDisk&) = delete;

  bool ExtensionsPresent() override { return fd_ >= 0; }
  bool GetDeviceInfo(DriveParameters& parameters) override;
  std::uint8_t ExtendedRead(const DiskAddressPacket& packet) override;
  std::uint8_t ExtendedWrite(const DiskAddressPacket& packet) override;
  std::uint8_t WriteRefusal() const override;
  // A sector past the end of an image cut shorter since it was opened fails as a write fault.
  std::uint8_t WriteRefusalAt(SectorNumber lba) const override;
  DriveFault Fault() const override { return fault_; }
  // One pread for the whole range; safe from several threads at once.
  std::uint8_t ReadSectors(SectorNumber lba, std::uint32_t count, std::uint8_t* buffer) override;
  // A regular file's holes, as SEEK_DATA and SEEK_HOLE find them; a device
  // has no map.
  DataMap MapData(SectorNumber lba, SectorNumber count) override;

  std::string DeviceBehindLink() const override { return linkedDevice_; }

  bool writable() const { return writable_; }
  // Opened read-only because the system holds the device.
  bool inUse() const { return inUse_; }

 private:
  int fd_ = -1;
  DriveFault fault_;  // the path and the system's reason once it proved unusable
  bool writable_ = false;
  bool inUse_ = false;
  // The image's size now, at most imageBytes_: the file may have been cut shorter.
  off_t CurrentImageBytes() const;
  off_t imageBytes_ = -1;  // size of a regular file; -1 for a device
  std::string linkedDevice_;
};

}  // namespace glim2
