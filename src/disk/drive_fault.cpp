/*
 * Builds the one-line message from the escaped name and reason, leaving out an empty name with its
 * colon.
 */
#include "disk/drive_fault.h"

#include "base/visible_text.h"

namespace glim2 {

std::string DriveFaultLine(const DriveFault& fault) {
  if (fault.reason.empty()) return {};
  return "glim2: " + (fault.name.empty() ? std::string() : VisibleText(fault.name) + ": ") + VisibleText(fault.reason) +
         "\n";
}

}  // namespace glim2
