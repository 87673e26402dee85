// A loop device attached to an image for as long as it lives (root only);
// path stays empty when losetup cannot attach one here.
#pragma once
#include <string>

namespace glim2::test {

struct LoopDevice {
  std::string path;
  // readOnly: losetup -r, a device that refuses every write.
  explicit LoopDevice(const std::string& image, bool readOnly = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  void Detach();
};

}  // namespace glim2::test
