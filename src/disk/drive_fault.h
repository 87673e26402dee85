// Why a drive cannot be used, as its backend knows it: what was opened (a
// path, a URI) and the reason the system or the library gave. Start-up writes
// it to standard error after its own message, so the user learns which file
// was meant and what stood in the way.
#pragma once
#include <string>

namespace glim2 {

struct DriveFault {
  std::string name;    // what was opened, as the user named it
  std::string reason;  // empty: the backend has nothing to tell
};

// "glim2: NAME: REASON" and a line break (UTF-8), both parts as visible text;
// empty without a reason.
std::string DriveFaultLine(const DriveFault& fault);

}  // namespace glim2
