#include "tools/search_filter.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GLIM2_HAVE_AVX2_PATH 1
#endif

namespace glim2 {

namespace {

void AddToTables(const ByteSet& set, std::uint8_t bit, std::array<std::uint8_t, 32>& low,
                 std::array<std::uint8_t, 32>& high) {
  for (int b = 0; b < 256; ++b) {
    if (!set[b]) continue;
    low[b & 15] |= bit;
    low[16 + (b & 15)] |= bit;
    high[b >> 4] |= bit;
    high[16 + (b >> 4)] |= bit;
  }
}

void Mark(Candidates& out, int bucket, int offset) {
  std::uint64_t flag = std::uint64_t{1} << bucket;
  if (!(out.touched & flag)) {
    out.bits[bucket].fill(0);
    out.touched |= flag;
  }
  out.bits[bucket][offset >> 6] |= std::uint64_t{1} << (offset & 63);
}

void MarkLanes(Candidates& out, const BucketGroup& group, const std::uint8_t* lanes, int count,
               int base) {
  for (int lane = 0; lane < count; ++lane) {
    for (std::uint8_t hits = lanes[lane]; hits != 0; hits &= hits - 1)
      Mark(out, group.bucketIds[__builtin_ctz(hits)], base + lane);
  }
}

// The sector with a zero tail, so that the byte at j + stride can be loaded
// for every j; offsets that reach into the tail fail the exact check.
struct PaddedSector {
  alignas(32) std::uint8_t bytes[kSectorSize + 64];
};

void FindScalar(const SectorFilter& filter, const std::uint8_t* bytes, Candidates& out) {
  for (const BucketGroup& group : filter.groups) {
    for (int j = 0; j < kSectorSize; ++j) {
      std::uint8_t x = bytes[j], y = bytes[j + group.stride];
      auto hits = static_cast<std::uint8_t>(group.firstLow[x & 15] & group.firstHigh[x >> 4] &
                                            group.secondLow[y & 15] & group.secondHigh[y >> 4]);
      if (hits) MarkLanes(out, group, &hits, 1, j);
    }
  }
}

#ifdef GLIM2_HAVE_AVX2_PATH
#define GLIM2_AVX2 __attribute__((target("avx2"), always_inline)) inline

GLIM2_AVX2 __m256i Table(const std::array<std::uint8_t, 32>& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.data()));
}

// Bucket bits of 32 bytes: the low-nibble entry and the high-nibble entry.
GLIM2_AVX2 __m256i Lookup(const std::array<std::uint8_t, 32>& low, const std::array<std::uint8_t, 32>& high,
                          __m256i lowNibbles, __m256i highNibbles) {
  return _mm256_and_si256(_mm256_shuffle_epi8(Table(low), lowNibbles),
                          _mm256_shuffle_epi8(Table(high), highNibbles));
}

GLIM2_AVX2 __m256i LowNibbles(const std::uint8_t* at) {
  return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), _mm256_set1_epi8(0x0F));
}

GLIM2_AVX2 __m256i HighNibbles(const std::uint8_t* at) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

__attribute__((target("avx2"))) void FindAvx2(const SectorFilter& filter, const std::uint8_t* bytes,
                                              Candidates& out) {
  for (int base = 0; base < kSectorSize; base += 32) {
    const std::uint8_t* at = bytes + base;
    __m256i xl = LowNibbles(at), xh = HighNibbles(at);
    __m256i y1l = LowNibbles(at + 1), y1h = HighNibbles(at + 1);
    __m256i y2l = LowNibbles(at + 2), y2h = HighNibbles(at + 2);
    for (const BucketGroup& group : filter.groups) {
      __m256i first = Lookup(group.firstLow, group.firstHigh, xl, xh);
      __m256i second = group.stride == 1 ? Lookup(group.secondLow, group.secondHigh, y1l, y1h)
                                         : Lookup(group.secondLow, group.secondHigh, y2l, y2h);
      __m256i hits = _mm256_and_si256(first, second);
      if (_mm256_testz_si256(hits, hits)) continue;
      alignas(32) std::uint8_t lanes[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), hits);
      MarkLanes(out, group, lanes, 32, base);
    }
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

int AddBucket(SectorFilter& filter, int stride, const ByteSet& first, const ByteSet& second) {
  for (std::size_t b = 0; b < filter.keys.size(); ++b) {
    const SectorFilter::Key& key = filter.keys[b];
    if (key.stride == stride && key.first == first && key.second == second) return static_cast<int>(b);
  }
  int bucket = static_cast<int>(filter.keys.size());
  if (bucket >= kMaxBuckets) return -1;
  BucketGroup* group = nullptr;
  for (BucketGroup& g : filter.groups)
    if (g.stride == stride && g.buckets < kBucketsPerGroup) group = &g;
  if (group == nullptr) {
    filter.groups.push_back(BucketGroup{});
    group = &filter.groups.back();
    group->stride = stride;
  }
  group->bucketIds[group->buckets] = static_cast<std::uint8_t>(bucket);
  auto bit = static_cast<std::uint8_t>(1u << group->buckets++);
  AddToTables(first, bit, group->firstLow, group->firstHigh);
  AddToTables(second, bit, group->secondLow, group->secondHigh);
  filter.keys.push_back({stride, first, second});
  return bucket;
}

void FindCandidates(const SectorFilter& filter, const std::uint8_t* sector, Candidates& out,
                    bool scalarOnly) {
  out.touched = 0;
  if (filter.groups.empty()) return;
  PaddedSector padded;
  std::memcpy(padded.bytes, sector, kSectorSize);
  std::memset(padded.bytes + kSectorSize, 0, sizeof padded.bytes - kSectorSize);
#ifdef GLIM2_HAVE_AVX2_PATH
  if (!scalarOnly && HasAvx2()) return FindAvx2(filter, padded.bytes, out);
#endif
  FindScalar(filter, padded.bytes, out);
}

}  // namespace glim2
