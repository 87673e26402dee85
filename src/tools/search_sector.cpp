#include "tools/search_sector.h"

#include <algorithm>

#include "tools/search_image.h"

namespace glim2 {

namespace {

constexpr std::uint16_t kLastTopOffset = 0xC0;

// The raw bytes whose image in the reading is the pattern byte; in reading 3
// both contexts count (followed by 04h or not).
ByteSet RawBytesFor(std::uint8_t imageByte, int reading) {
  const ReadingMaps& maps = Readings();
  ByteSet set;
  for (int b = 0; b < 256; ++b) {
    bool in = reading == 2 ? maps.win[b] == imageByte
                           : maps.dos[b] == imageByte || (reading == 3 && maps.uni[b] == imageByte);
    set[b] = in;
  }
  return set;
}

// The bytes that the image of a reading can hold at all.
ByteSet ImageBytesOf(int reading) {
  const ReadingMaps& maps = Readings();
  ByteSet set;
  for (int b = 0; b < 256; ++b) {
    set[reading == 2 ? maps.win[b] : maps.dos[b]] = true;
    if (reading == 3) set[maps.uni[b]] = true;
  }
  return set;
}

int BucketFor(SectorFilter& filter, const SearchPattern& pattern, int reading) {
  static const ByteSet possible[3] = {ImageBytesOf(1), ImageBytesOf(2), ImageBytesOf(3)};
  for (char c : pattern)
    if (!possible[reading - 1][static_cast<std::uint8_t>(c)]) return -1;
  auto setOf = [&](std::size_t k) {
    return k < pattern.size() ? RawBytesFor(static_cast<std::uint8_t>(pattern[k]), reading) : ByteSet().set();
  };
  return AddBucket(filter, reading == 3 ? 2 : 1, setOf(0), setOf(1), setOf(2));
}

}  // namespace

SectorMatcher CompileMatcher(const PatternTable& patterns) {
  SectorMatcher matcher;
  matcher.patterns = patterns;
  for (int reading = 1; reading <= 3; ++reading)
    for (int i = 0; i < patterns.count; ++i)
      matcher.bucketOf[reading - 1][i] = BucketFor(matcher.filter, patterns.slots[i], reading);
  PackBuckets(matcher.filter);
  return matcher;
}

std::optional<SectorHit> FindFirstMatch(const SectorMatcher& matcher, const std::uint8_t* sector,
                                        bool scalarOnly) {
  Candidates candidates;
  FindCandidates(matcher.filter, sector, candidates, scalarOnly);
  if (candidates.touched == 0) return std::nullopt;
  for (int reading = 1; reading <= 3; ++reading) {
    for (int i = 0; i < matcher.patterns.count; ++i) {
      int bucket = matcher.bucketOf[reading - 1][i];
      if (bucket < 0 || !(candidates.touched >> bucket & 1)) continue;
      const SearchPattern& pattern = matcher.patterns.slots[i];
      const int last = kSectorSize - static_cast<int>(pattern.size());
      const auto& words = candidates.bits[bucket];
      for (int w = 0; w < static_cast<int>(words.size()); ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
          int j = w * 64 + __builtin_ctzll(bits);
          if (j > last) break;
          if (MatchAt(pattern, sector, j, reading)) return SectorHit{j, static_cast<std::uint8_t>(reading)};
        }
      }
    }
  }
  return std::nullopt;
}

bool SearchSector(Program& program, const SectorMatcher& matcher) {
  std::optional<SectorHit> hit = FindFirstMatch(matcher, program.sectorBuffer.data());
  if (!hit) return false;
  ViewerState& viewer = program.viewer;
  viewer.cursorOffset = static_cast<std::uint16_t>(hit->offset);
  viewer.topOffset = std::min<std::uint16_t>(static_cast<std::uint16_t>(hit->offset & ~0xF), kLastTopOffset);
  viewer.editMode = kCharEditing;
  viewer.encoding = hit->reading;
  return true;
}

}  // namespace glim2
