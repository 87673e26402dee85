// Text that came from outside (a file name, an image's header, a server's or
// a child's message) made safe to write to a terminal: control bytes, C1
// controls and bytes that are no valid UTF-8 become \xNN, so no such text
// can move the cursor, retitle or clear the terminal.
#pragma once
#include <string>
#include <string_view>

namespace glim2 {

std::string VisibleText(std::string_view text);

}  // namespace glim2
