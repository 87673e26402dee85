// The search string (the "+" expansion, alternatives, byte lists) and the
// sector test on arbitrary input. Input: 512 bytes of sector (zero-padded when
// shorter), then the last search string, a line feed, and the typed string.
// A hit must be a match in its reading, one of the four.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/encodings.h"
#include "editor/tools/search_image.h"
#include "editor/tools/search_patterns.h"
#include "editor/tools/search_sector.h"

using namespace glim2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t sector[kSectorSize] = {};
  std::size_t taken = size < kSectorSize ? size : kSectorSize;
  std::memcpy(sector, data, taken);
  std::string rest(reinterpret_cast<const char*>(data) + taken, size - taken);
  std::size_t feed = rest.find('\n');
  std::string last = feed == std::string::npos ? "" : rest.substr(0, feed);
  std::string typed = feed == std::string::npos ? rest : rest.substr(feed + 1);
  if (last.size() > kMaxTextLength) last.resize(kMaxTextLength);
  if (typed.size() > 126) typed.resize(126);

  std::string expanded = ExpandSearchString(typed, last);
  if (expanded.size() > kMaxTextLength) std::abort();
  PatternTable table;
  BuildPatternTable(UpCaseText(expanded), table);
  if (table.count > kMaxPatterns) std::abort();
  for (int i = 0; i < table.count; ++i)
    if (table.slots[i].empty() || table.slots[i].size() > kMaxTextLength) std::abort();

  SectorMatcher matcher = CompileMatcher(table);
  auto fast = FindFirstMatch(matcher, sector);
  auto scalar = FindFirstMatch(matcher, sector, true);
  if (fast.has_value() != scalar.has_value()) std::abort();
  if (!fast) return 0;
  if (fast->offset != scalar->offset || fast->reading != scalar->reading) std::abort();
  if (fast->offset < 0 || fast->offset >= kSectorSize || fast->reading < 1 || fast->reading > kSearchReadings) std::abort();
  bool matched = false;
  for (int i = 0; i < table.count; ++i) matched |= MatchAt(table.slots[i], sector, fast->offset, fast->reading);
  if (!matched) std::abort();
  return 0;
}
