// "1024 байта", "5 байт", "21 байт": a count of bytes as the Russian
// screens say it, for expectations whose count the test learns at run time.
#pragma once
#include <cstdint>
#include <string>

namespace glim2::test {

inline std::string RussianBytes(std::uint64_t count) {
  const std::uint64_t tens = count % 100, units = count % 10;
  const bool few = units >= 2 && units <= 4 && (tens < 12 || tens > 14);
  const bool one = units == 1 && tens != 11;
  return std::to_string(count) + (one ? " байт" : few ? " байта" : " байт");
}

}  // namespace glim2::test
