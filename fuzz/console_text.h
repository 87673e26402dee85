// What the fuzz targets ask of every text a decoder gives for the screen.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/cp866.h"

namespace glim2::fuzz {

// No code in it that the console would obey rather than show.
inline bool Shows(std::string_view text) {
  for (char c : text)
    if (IsConsoleControl(static_cast<std::uint8_t>(c))) return false;
  return true;
}

}  // namespace glim2::fuzz
