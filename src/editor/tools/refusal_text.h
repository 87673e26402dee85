// What the user is told when a named file is refused for what stands at the
// name (see disk/regular_file.h), code page 866; empty for no refusal.
#pragma once
#include <string>

#include "disk/regular_file.h"

namespace glim2 {

std::string RefusalText(FileRefusal refusal);

}  // namespace glim2
