// Testing one sector against every pattern in the four readings (byte lists in
// the first three only). The first match wins in the order reading, then
// pattern, then offset.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "editor/program.h"
#include "editor/tools/search_filter.h"
#include "editor/tools/search_patterns.h"

namespace glim2 {

constexpr int kSearchReadings = 4;

// The pattern table made ready for the quick filter: for every reading and
// pattern the bucket that lets its matches through (readings may share one),
// or -1 when the pattern can never lie in that reading. A UTF-8 candidate
// offset stands utf8Shift bytes after the start of the match it may be.
struct SectorMatcher {
  PatternTable patterns;
  SectorFilter filter;
  int readings = kSearchReadings;
  std::array<std::array<int, kMaxPatterns>, kSearchReadings> bucketOf{};
  std::array<int, kMaxPatterns> utf8Shift{};
};

// Fewer readings than four leave out the last ones; the search benchmark
// uses that to show what a reading costs.
SectorMatcher CompileMatcher(const PatternTable& patterns, int readings = kSearchReadings);

struct SectorHit {
  int offset = 0;
  std::uint8_t reading = 0;  // 1 DOS, 2 Win, 3 Uni, 4 UTF-8
};

// The sector screen's encoding that shows a hit of the reading, reading by reading.
constexpr std::array<Encoding, kSearchReadings> kEncodingOfReading = {kDos, kWin, kUni, kUtf};
constexpr Encoding EncodingOfReading(int reading) { return kEncodingOfReading[reading - 1]; }

std::optional<SectorHit> FindFirstMatch(const SectorMatcher& matcher, const std::uint8_t* sector,
                                        bool scalarOnly = false);

// Whether a sector of zeros holds a match: then a hole must be read like data.
bool MatchesInZeros(const SectorMatcher& matcher);

// Tests SectorBuffer; on a match puts the cursor on it, the window over it,
// character editing on and the encoding of the reading; true then.
bool SearchSector(Program& program, const SectorMatcher& matcher);

}  // namespace glim2
