/*
 * Attaches an image with losetup and holds the device's name in path until it is detached.
 */
#include "support/loop_device.h"

#include <cstdlib>
#include <fstream>

#include "support/sample_disk.h"

namespace glim2::test {

LoopDevice::LoopDevice(const std::string& image, bool readOnly) {
  std::string listing = TestFolder() + "/loop-device";
  std::string command = std::string("losetup ") + (readOnly ? "-r " : "") + "--find --show '" + image + "' >'" +
                        listing + "' 2>/dev/null";
  // system() returns only a status, so the name comes back through a file.
  if (std::system(command.c_str()) == 0) std::ifstream(listing) >> path;
}

LoopDevice::~LoopDevice() {
  if (!path.empty()) Detach();
}

void LoopDevice::Detach() {
  // After a failed detach path stays set, and the destructor tries again.
  if (std::system(("losetup -d '" + path + "'").c_str()) == 0) path.clear();
}

}  // namespace glim2::test
