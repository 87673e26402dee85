// The drive of a number that names no image or device: no variable maps it
// and the system has no such disk. It offers no services; its fault says how
// to give it a path.
#pragma once
#include <cstdint>

#include "disk/disk_services.h"

namespace glim2 {

class UnmappedDrive : public DiskServices {
 public:
  explicit UnmappedDrive(std::uint8_t drive) : drive_(drive) {}

  bool ExtensionsPresent() override { return false; }
  bool GetDeviceInfo(DriveParameters&) override { return false; }
  std::uint8_t ExtendedRead(const DiskAddressPacket&) override { return kStatusBadCommand; }
  std::uint8_t ExtendedWrite(const DiskAddressPacket&) override { return kStatusBadCommand; }
  DriveFault Fault() const override;

 private:
  std::uint8_t drive_;
};

}  // namespace glim2
