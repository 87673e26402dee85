#include "editor/tools/search_sector.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/cp866.h"
#include "base/encodings.h"
#include "editor/tools/search_image.h"

namespace glim2 {

namespace {

constexpr std::uint16_t kLastTopOffset = 0xC0;
// At most three buckets for every pattern, so no pattern is ever left out.
static_assert(kMaxBuckets >= 3 * kMaxPatterns);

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

// What a bucket filters on: the raw byte at q, q + stride, q + 2 stride and
// q + 3 stride, where q is the start of a match plus shift.
struct Key {
  int stride = 1;
  int shift = 0;
  std::array<ByteSet, 4> sets;
};

// Readings 1 to 3: the raw bytes of the pattern's first four image bytes;
// none when the pattern can never lie in the reading's image.
std::optional<Key> ImageKeyOf(const SearchPattern& pattern, int reading) {
  static const ByteSet possible[3] = {ImageBytesOf(1), ImageBytesOf(2), ImageBytesOf(3)};
  for (char c : pattern)
    if (!possible[reading - 1][static_cast<std::uint8_t>(c)]) return std::nullopt;
  Key key{reading == 3 ? 2 : 1, 0, {}};
  for (std::size_t k = 0; k < key.sets.size(); ++k)
    key.sets[k] = k < pattern.size() ? RawBytesFor(static_cast<std::uint8_t>(pattern[k]), reading) : ByteSet().set();
  return key;
}

// Reading 4, over the UTF-8 forms of the pattern in every letter case. When
// each of the first three characters takes two bytes (Cyrillic), the key is
// their second bytes (and the fourth character's, if it has two), at stride
// 2 from the match's second byte: those carry the letter, the first bytes
// hardly differ. Otherwise it is the first four bytes of the forms (at most
// two cases of each character); a byte past the end of a short form may be
// anything.
std::optional<Key> Utf8KeyOf(const SearchPattern& pattern) {
  std::vector<std::vector<std::string>> forms;  // of each character, its cases
  for (char c : pattern) {
    forms.push_back(Utf8FormsOf(static_cast<std::uint8_t>(c)));
    if (forms.back().empty()) return std::nullopt;
  }
  auto twoBytes = [&](std::size_t k) {
    return std::all_of(forms[k].begin(), forms[k].end(), [](const std::string& f) { return f.size() == 2; });
  };
  bool pairs = true;
  for (std::size_t k = 0; k < forms.size() && k < 3; ++k) pairs = pairs && twoBytes(k);
  if (pairs) {
    Key key{2, 1, {}};
    for (std::size_t k = 0; k < key.sets.size(); ++k) {
      if (k >= forms.size() || !twoBytes(k)) {
        key.sets[k].set();
        continue;
      }
      for (const std::string& form : forms[k]) key.sets[k].set(static_cast<std::uint8_t>(form[1]));
    }
    return key;
  }
  std::vector<std::string> prefixes = {""};
  for (const std::vector<std::string>& cases : forms) {
    std::vector<std::string> longer;
    for (const std::string& prefix : prefixes) {
      if (prefix.size() >= 4) {
        longer.push_back(prefix);
        continue;
      }
      for (const std::string& form : cases) longer.push_back(prefix + form);
    }
    prefixes = std::move(longer);
  }
  Key key{1, 0, {}};
  for (const std::string& prefix : prefixes)
    for (std::size_t k = 0; k < key.sets.size(); ++k) {
      if (k < prefix.size())
        key.sets[k].set(static_cast<std::uint8_t>(prefix[k]));
      else
        key.sets[k].set();
    }
  return key;
}

std::optional<Key> KeyOf(const PatternTable& patterns, int slot, int reading) {
  if (reading == 4) return patterns.text[slot] ? Utf8KeyOf(patterns.slots[slot]) : std::nullopt;
  return ImageKeyOf(patterns.slots[slot], reading);
}

int AddKey(SectorFilter& filter, const Key& key) {
  return AddBucket(filter, key.stride, key.sets[0], key.sets[1], key.sets[2], key.sets[3]);
}

}  // namespace

SectorMatcher CompileMatcher(const PatternTable& patterns, int readings) {
  SectorMatcher matcher;
  matcher.patterns = patterns;
  matcher.readings = std::clamp(readings, 1, kSearchReadings);
  SectorFilter& filter = matcher.filter;
  for (int i = 0; i < patterns.count; ++i) {
    std::array<std::optional<Key>, kSearchReadings> keys;
    for (int reading = 1; reading <= matcher.readings; ++reading) keys[reading - 1] = KeyOf(patterns, i, reading);
    // Every bucket costs the filter a pass over the data, so readings of one
    // stride share a bucket with the union of their sets where the nibble
    // tables keep that union exact: Win letters differ from DOS letters in the
    // high nibble only, and the second byte of a UTF-8 Cyrillic letter has the
    // low six bits of its UTF-16 low byte. Other UTF-8 keys stand alone.
    std::optional<Key> joined[2];
    for (int reading = 1; reading <= matcher.readings; ++reading) {
      const std::optional<Key>& key = keys[reading - 1];
      if (!key || (reading == 4 && key->stride == 1)) continue;
      std::optional<Key>& into = joined[key->stride - 1];
      if (!into) into = Key{key->stride, 0, {}};
      for (std::size_t k = 0; k < key->sets.size(); ++k) into->sets[k] |= key->sets[k];
    }
    const int bucketOfStride[2] = {joined[0] ? AddKey(filter, *joined[0]) : -1,
                                   joined[1] ? AddKey(filter, *joined[1]) : -1};
    for (int reading = 1; reading <= matcher.readings; ++reading) {
      const std::optional<Key>& key = keys[reading - 1];
      int& bucket = matcher.bucketOf[reading - 1][i];
      if (!key)
        bucket = -1;
      else if (reading == 4 && key->stride == 1)
        bucket = AddKey(filter, *key);
      else
        bucket = bucketOfStride[key->stride - 1];
    }
    matcher.utf8Shift[i] = keys[3] ? keys[3]->shift : 0;
  }
  PackBuckets(filter);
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
      const int shift = reading == 4 ? matcher.utf8Shift[i] : 0;
      const auto& words = candidates.bits[bucket];
      for (int w = 0; w < static_cast<int>(words.size()); ++w) {
        for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
          int j = w * 64 + __builtin_ctzll(bits) - shift;
          if (j < 0) continue;
          if (j > last) break;
          if (MatchAt(pattern, sector, j, reading)) return SectorHit{j, static_cast<std::uint8_t>(reading)};
        }
      }
    }
  }
  return std::nullopt;
}

bool MatchesInZeros(const SectorMatcher& matcher) {
  static const Sector zeros{};
  return FindFirstMatch(matcher, zeros.data()).has_value();
}

bool SearchSector(Program& program, const SectorMatcher& matcher) {
  std::optional<SectorHit> hit = FindFirstMatch(matcher, program.sectorBuffer.data());
  if (!hit) return false;
  ViewerState& viewer = program.viewer;
  viewer.cursorOffset = static_cast<std::uint16_t>(hit->offset);
  viewer.topOffset = std::min<std::uint16_t>(static_cast<std::uint16_t>(hit->offset & ~0xF), kLastTopOffset);
  viewer.editMode = kCharEditing;
  viewer.encoding = EncodingOfReading(hit->reading);
  return true;
}

}  // namespace glim2
