// Any bytes as a typed line, counted from a sector or not: the number entry
// must neither crash nor overflow, and must answer the same way twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/number_grammar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  bool relative = data[0] & 1;
  std::int32_t current = static_cast<std::int32_t>(data[0] * 0x01010101u);
  std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool result = glim2::EvaluateNumber(line, relative, current, first);
  if (glim2::EvaluateNumber(line, relative, current, second) != result || first != second) std::abort();
  // Without a readable term the value is 0, or the sector a leading sign counted from.
  if (!result && first != 0 && !(relative && first == current)) std::abort();
  return 0;
}
