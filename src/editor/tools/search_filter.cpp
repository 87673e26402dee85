#include "editor/tools/search_filter.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GLIM2_HAVE_AVX2_PATH 1
#endif

namespace glim2 {

namespace {

constexpr int kStep = 32;

void AddToTables(const ByteSet& set, std::uint8_t bit, NibbleTables& tables) {
  for (int b = 0; b < 256; ++b) {
    if (!set[b]) continue;
    tables.low[b & 15] |= bit;
    tables.low[16 + (b & 15)] |= bit;
    tables.high[b >> 4] |= bit;
    tables.high[16 + (b >> 4)] |= bit;
  }
}

std::uint8_t Bits(const NibbleTables& tables, std::uint8_t b) {
  return static_cast<std::uint8_t>(tables.low[b & 15] & tables.high[b >> 4]);
}

void Mark(Candidates& out, int bucket, int offset) {
  std::uint64_t flag = std::uint64_t{1} << bucket;
  if (!(out.touched & flag)) {
    out.bits[bucket].fill(0);
    out.touched |= flag;
  }
  out.bits[bucket][offset >> 6] |= std::uint64_t{1} << (offset & 63);
}

// The sector with a zero tail, so that the byte at j + stride can be loaded
// for every j; offsets that reach into the tail fail the exact check.
struct PaddedSector {
  alignas(32) std::uint8_t bytes[kSectorSize + kFilterTail];
};

// The bucket bits of an offset that its fourth byte leaves standing.
std::uint8_t Survivors(const BucketGroup& group, const std::uint8_t* at, std::uint8_t hits) {
  auto keep = static_cast<std::uint8_t>(hits & ~group.fourthChecked);
  for (unsigned rest = hits & group.fourthChecked; rest != 0; rest &= rest - 1) {
    int k = __builtin_ctz(rest);
    if (group.fourth[k][at[3 * group.strides[k]]]) keep = static_cast<std::uint8_t>(keep | 1u << k);
  }
  return keep;
}

void MarkLanes(Candidates& out, const BucketGroup& group, const std::uint8_t* bytes, const std::uint8_t* lanes,
               int base) {
  for (int lane = 0; lane < kStep; ++lane) {
    if (lanes[lane] == 0) continue;
    for (std::uint8_t hits = Survivors(group, bytes + base + lane, lanes[lane]); hits != 0; hits &= hits - 1)
      Mark(out, group.bucketIds[__builtin_ctz(hits)], base + lane);
  }
}

bool AnySurvives(const BucketGroup& group, const std::uint8_t* bytes, const std::uint8_t* lanes, int base) {
  for (int lane = 0; lane < kStep; ++lane)
    if (lanes[lane] != 0 && Survivors(group, bytes + base + lane, lanes[lane]) != 0) return true;
  return false;
}

// Both scanners: from `from` on, in steps of kStep bytes up to `end`, the
// first step with candidates of the group; its bucket bits go to lanes and its
// start is the result, or end when there is none. The bytes at j + stride must
// be readable for every j below end.
int NextHitScalar(const BucketGroup& group, const std::uint8_t* bytes, int from, int end,
                  std::uint8_t* lanes) {
  for (int base = from; base < end; base += kStep) {
    std::uint8_t any = 0;
    for (int lane = 0; lane < kStep; ++lane) {
      // The tables of a stride without buckets are empty, so its term is 0.
      const std::uint8_t* at = bytes + base + lane;
      lanes[lane] = static_cast<std::uint8_t>(
          Bits(group.first, at[0]) & ((Bits(group.second1, at[1]) & Bits(group.third1, at[2])) |
                                      (Bits(group.second2, at[2]) & Bits(group.third2, at[4]))));
      any |= lanes[lane];
    }
    if (any) return base;
  }
  return end;
}

#ifdef GLIM2_HAVE_AVX2_PATH
#define GLIM2_AVX2 __attribute__((target("avx2"), always_inline)) inline

GLIM2_AVX2 __m256i Load(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

struct VectorTables {
  __m256i low, high;
};

GLIM2_AVX2 VectorTables Tables(const NibbleTables& tables) {
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(tables.low.data())),
          _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.high.data()))};
}

// Bucket bits of 32 bytes: the entry of the low nibble and that of the high one.
GLIM2_AVX2 __m256i Lookup(VectorTables tables, __m256i v) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  return _mm256_and_si256(_mm256_shuffle_epi8(tables.low, _mm256_and_si256(v, nibble)),
                          _mm256_shuffle_epi8(tables.high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// One loop per mix of strides, so a group pays only for the strides it has.
template <bool kStride1, bool kStride2, bool kPairFirst>
__attribute__((target("avx2"))) int NextHitAvx2Of(const BucketGroup& group, const std::uint8_t* bytes,
                                                  int from, int end, std::uint8_t* lanes) {
  const VectorTables first = Tables(group.first);
  const VectorTables second1 = Tables(group.second1), third1 = Tables(group.third1);
  const VectorTables second2 = Tables(group.second2), third2 = Tables(group.third2);
  for (int base = from; base < end; base += kStep) {
    const std::uint8_t* at = bytes + base;
    const __m256i head = Lookup(first, Load(at));
    __m256i s1 = _mm256_setzero_si256(), s2 = _mm256_setzero_si256();
    if (kStride1) s1 = Lookup(second1, Load(at + 1));
    if (kStride2) s2 = Lookup(second2, Load(at + 2));
    if (kPairFirst) {
      const __m256i pair = _mm256_and_si256(head, _mm256_or_si256(s1, s2));
      if (_mm256_testz_si256(pair, pair)) continue;
    }
    __m256i later = _mm256_setzero_si256();
    if (kStride1) later = _mm256_and_si256(s1, Lookup(third1, Load(at + 2)));
    if (kStride2) later = _mm256_or_si256(later, _mm256_and_si256(s2, Lookup(third2, Load(at + 4))));
    __m256i hits = _mm256_and_si256(head, later);
    if (_mm256_testz_si256(hits, hits)) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), hits);
    return base;
  }
  return end;
}

int NextHitAvx2(const BucketGroup& group, const std::uint8_t* bytes, int from, int end, std::uint8_t* lanes) {
  if (group.pairFirst) {
    if (group.stride1 && group.stride2) return NextHitAvx2Of<true, true, true>(group, bytes, from, end, lanes);
    if (group.stride2) return NextHitAvx2Of<false, true, true>(group, bytes, from, end, lanes);
    return NextHitAvx2Of<true, false, true>(group, bytes, from, end, lanes);
  }
  if (group.stride1 && group.stride2) return NextHitAvx2Of<true, true, false>(group, bytes, from, end, lanes);
  if (group.stride2) return NextHitAvx2Of<false, true, false>(group, bytes, from, end, lanes);
  return NextHitAvx2Of<true, false, false>(group, bytes, from, end, lanes);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

using NextHitFunction = int (*)(const BucketGroup&, const std::uint8_t*, int, int, std::uint8_t*);

NextHitFunction Scanner(bool scalarOnly) {
#ifdef GLIM2_HAVE_AVX2_PATH
  if (!scalarOnly && HasAvx2()) return NextHitAvx2;
#endif
  (void)scalarOnly;
  return NextHitScalar;
}

// The share of random bytes whose entry in the tables is not empty.
double Share(const NibbleTables& a, const NibbleTables& b) {
  int n = 0;
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<std::uint8_t>(v);
    n += (Bits(a, byte) | Bits(b, byte)) != 0;
  }
  return n / 256.0;
}

// Whether the first two bytes of the group rule out most steps of random
// data: then the vector scan looks up the third bytes only past them, which
// saves the shuffles a step costs; else that test would only add a branch.
bool PairRulesOut(const BucketGroup& group) {
  const double perByte = Share(group.first, group.first) * Share(group.second1, group.second2);
  return 1 - std::pow(1 - perByte, kStep) < 0.125;
}

}  // namespace

int AddBucket(SectorFilter& filter, int stride, const ByteSet& first, const ByteSet& second,
              const ByteSet& third, const ByteSet& fourth) {
  for (std::size_t b = 0; b < filter.keys.size(); ++b) {
    const SectorFilter::Key& key = filter.keys[b];
    if (key.stride == stride && key.first == first && key.second == second && key.third == third &&
        key.fourth == fourth)
      return static_cast<int>(b);
  }
  if (filter.keys.size() >= kMaxBuckets) return -1;
  filter.keys.push_back({stride, first, second, third, fourth});
  return static_cast<int>(filter.keys.size() - 1);
}

void PackBuckets(SectorFilter& filter) {
  std::vector<int> byStride[2];
  for (std::size_t b = 0; b < filter.keys.size(); ++b)
    byStride[filter.keys[b].stride - 1].push_back(static_cast<int>(b));
  const std::size_t rest1 = byStride[0].size() % kBucketsPerGroup, rest2 = byStride[1].size() % kBucketsPerGroup;
  const bool mergeRests = rest1 > 0 && rest2 > 0 && rest1 + rest2 <= kBucketsPerGroup;
  filter.groups.clear();
  auto add = [&](int bucket, bool newGroup) {
    if (newGroup || filter.groups.empty() || filter.groups.back().buckets == kBucketsPerGroup)
      filter.groups.push_back(BucketGroup{});
    BucketGroup& group = filter.groups.back();
    const SectorFilter::Key& key = filter.keys[bucket];
    auto bit = static_cast<std::uint8_t>(1u << group.buckets);
    group.strides[group.buckets] = static_cast<std::uint8_t>(key.stride);
    group.fourth[group.buckets] = key.fourth;
    if (!key.fourth.all()) group.fourthChecked |= bit;
    group.bucketIds[group.buckets++] = static_cast<std::uint8_t>(bucket);
    AddToTables(key.first, bit, group.first);
    AddToTables(key.second, bit, key.stride == 1 ? group.second1 : group.second2);
    AddToTables(key.third, bit, key.stride == 1 ? group.third1 : group.third2);
    (key.stride == 1 ? group.stride1 : group.stride2) = true;
  };
  for (int s = 0; s < 2; ++s)
    for (std::size_t i = 0; i < byStride[s].size(); ++i)
      add(byStride[s][i], i == 0 && !(s == 1 && mergeRests));
  for (BucketGroup& group : filter.groups) group.pairFirst = PairRulesOut(group);
}

void FindCandidates(const SectorFilter& filter, const std::uint8_t* sector, Candidates& out,
                    bool scalarOnly) {
  out.touched = 0;
  if (filter.groups.empty()) return;
  PaddedSector padded;
  std::memcpy(padded.bytes, sector, kSectorSize);
  std::memset(padded.bytes + kSectorSize, 0, sizeof padded.bytes - kSectorSize);
  NextHitFunction next = Scanner(scalarOnly);
  std::uint8_t lanes[kStep];
  for (const BucketGroup& group : filter.groups)
    for (int base = 0; (base = next(group, padded.bytes, base, kSectorSize, lanes)) < kSectorSize; base += kStep)
      MarkLanes(out, group, padded.bytes, lanes, base);
}

std::uint64_t SectorsWithCandidates(const SectorFilter& filter, const std::uint8_t* block, int sectors,
                                    bool scalarOnly) {
  NextHitFunction next = Scanner(scalarOnly);
  const int end = sectors * kSectorSize;
  std::uint64_t marked = 0;
  std::uint8_t lanes[kStep];
  for (const BucketGroup& group : filter.groups) {
    // Over the whole block at once: a call and its tables cost a step's time.
    for (int base = 0; (base = next(group, block, base, end, lanes)) < end;) {
      const int sector = base / kSectorSize;
      // A sector once marked needs no further look.
      if (marked >> sector & 1) {
        base = (sector + 1) * kSectorSize;
      } else if (AnySurvives(group, block, lanes, base)) {
        marked |= std::uint64_t{1} << sector;
        base = (sector + 1) * kSectorSize;
      } else {
        base += kStep;
      }
    }
  }
  return marked;
}

}  // namespace glim2
