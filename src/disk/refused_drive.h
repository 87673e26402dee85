// A drive that start-up cannot or may not open (a number nothing maps, an
// image that names files it may not use): it offers no services, and its
// fault says what stood in the way.
#pragma once
#include <utility>

#include "disk/disk_services.h"

namespace glim2 {

class RefusedDrive : public DiskServices {
 public:
  explicit RefusedDrive(DriveFault fault) : fault_(std::move(fault)) {}

  bool ExtensionsPresent() override { return false; }
  bool GetDeviceInfo(DriveParameters&) override { return false; }
  std::uint8_t ExtendedRead(const DiskAddressPacket&) override { return kStatusBadCommand; }
  std::uint8_t ExtendedWrite(const DiskAddressPacket&) override { return kStatusBadCommand; }
  DriveFault Fault() const override { return fault_; }

 private:
  DriveFault fault_;
};

}  // namespace glim2
