#include "tools/search_sector.h"

#include <algorithm>
#include <string>
#include <vector>

#include "screen/cp866.h"
#include "screen/encodings.h"
#include "tools/search_image.h"

namespace glim2 {

namespace {

constexpr std::uint16_t kLastTopOffset = 0xC0;
// A bucket for every pattern in every reading, so no pattern is ever left out.
static_assert(kMaxBuckets >= kSearchReadings * kMaxPatterns);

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

// The UTF-8 forms of the characters whose upper case is the image byte: the
// byte itself below 80h, else the code page character's encoding.
std::vector<std::string> Utf8FormsOf(std::uint8_t imageByte) {
  std::vector<std::string> forms;
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    if (UpCaseChar(c) != imageByte) continue;
    forms.push_back(c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(Cp866Glyph(c)));
  }
  return forms;
}

// Reading 4: the sets of the first three bytes over the UTF-8 forms of the
// pattern in every letter case (at most two cases of each of the first three
// characters); a byte past the end of a short form may be anything.
int Utf8BucketFor(SectorFilter& filter, const SearchPattern& pattern) {
  std::vector<std::string> prefixes = {""};
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    std::vector<std::string> forms = Utf8FormsOf(static_cast<std::uint8_t>(pattern[k]));
    if (forms.empty()) return -1;
    std::vector<std::string> longer;
    for (const std::string& prefix : prefixes) {
      if (prefix.size() >= 3) longer.push_back(prefix);
      else
        for (const std::string& form : forms) longer.push_back(prefix + form);
    }
    prefixes = std::move(longer);
  }
  ByteSet sets[3];
  for (const std::string& prefix : prefixes)
    for (std::size_t i = 0; i < 3; ++i) {
      if (i < prefix.size()) sets[i].set(static_cast<std::uint8_t>(prefix[i]));
      else sets[i].set();
    }
  return AddBucket(filter, 1, sets[0], sets[1], sets[2]);
}

int BucketFor(SectorFilter& filter, const PatternTable& patterns, int slot, int reading) {
  const SearchPattern& pattern = patterns.slots[slot];
  if (reading == 4) return patterns.text[slot] ? Utf8BucketFor(filter, pattern) : -1;
  static const ByteSet possible[3] = {ImageBytesOf(1), ImageBytesOf(2), ImageBytesOf(3)};
  for (char c : pattern)
    if (!possible[reading - 1][static_cast<std::uint8_t>(c)]) return -1;
  auto setOf = [&](std::size_t k) {
    return k < pattern.size() ? RawBytesFor(static_cast<std::uint8_t>(pattern[k]), reading) : ByteSet().set();
  };
  return AddBucket(filter, reading == 3 ? 2 : 1, setOf(0), setOf(1), setOf(2));
}

}  // namespace

SectorMatcher CompileMatcher(const PatternTable& patterns, int readings) {
  SectorMatcher matcher;
  matcher.patterns = patterns;
  matcher.readings = std::clamp(readings, 1, kSearchReadings);
  for (int reading = 1; reading <= matcher.readings; ++reading)
    for (int i = 0; i < patterns.count; ++i)
      matcher.bucketOf[reading - 1][i] = BucketFor(matcher.filter, patterns, i, reading);
  PackBuckets(matcher.filter);
  return matcher;
}

std::optional<SectorHit> FindFirstMatch(const SectorMatcher& matcher, const std::uint8_t* sector,
                                        bool scalarOnly) {
  Candidates candidates;
  FindCandidates(matcher.filter, sector, candidates, scalarOnly);
  if (candidates.touched == 0) return std::nullopt;
  for (int reading = 1; reading <= matcher.readings; ++reading) {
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
