#include "disk/drive_fault.h"

namespace glim2 {

std::string DriveFaultLine(const DriveFault& fault) {
  if (fault.reason.empty()) return {};
  return "glim2: " + (fault.name.empty() ? std::string() : fault.name + ": ") + fault.reason + "\n";
}

}  // namespace glim2
