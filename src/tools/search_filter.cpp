/*
 * Finds offsets where one of many three-byte patterns may start, testing up to eight buckets with
 * one chain of table lookups. AddBucket turns byte sets into one bit in the tables of a group, and
 * has to run before the scans. Both scans ask Scanner for a step function that reports the next 32
 * offsets holding a hit. FindCandidates records every offset per bucket, while
 * SectorsWithCandidates needs one bit per sector and leaves a sector at its first hit.
 */
#include "tools/search_filter.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define GLIM2_HAVE_AVX2_PATH 1
#endif

namespace glim2 {

namespace {

// Offsets tested in one step: the bytes of a 256-bit register, and so the size of each lanes
// array.
constexpr int kStep = 32;

void AddToTables(const ByteSet& set, std::uint8_t bit, std::array<std::uint8_t, 32>& low,
                 std::array<std::uint8_t, 32>& high) {
  // Byte 0x41 sets the bit in low[1], low[17], high[4] and high[20]. As the nibbles are kept
  // apart, a set of 0x41 and 0x52 also lets 0x42 and 0x51 through.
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
  // The words of a bucket are cleared at its first mark, which spares clearing the whole array for
  // each sector; touched must therefore be zero before the first call.
  if (!(out.touched & flag)) {
    out.bits[bucket].fill(0);
    out.touched |= flag;
  }
  // Offset 130 goes to word 2, bit 2.
  out.bits[bucket][offset >> 6] |= std::uint64_t{1} << (offset & 63);
}

// The sector with a zero tail, so that the byte at j + stride can be loaded
// for every j; offsets that reach into the tail fail the exact check.
struct PaddedSector {
  alignas(32) std::uint8_t bytes[kSectorSize + kFilterTail];
};

void MarkLanes(Candidates& out, const BucketGroup& group, const std::uint8_t* lanes, int base) {
  for (int lane = 0; lane < kStep; ++lane) {
    // Each round clears the lowest set bit: hits of 00100100 give bucketIds[2], then bucketIds[5].
    for (std::uint8_t hits = lanes[lane]; hits != 0; hits &= hits - 1)
      Mark(out, group.bucketIds[__builtin_ctz(hits)], base + lane);
  }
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
      const std::uint8_t* at = bytes + base + lane;
      std::uint8_t x = at[0], y = at[group.stride], z = at[2 * group.stride];
      // A bucket's bit survives only if all six entries hold it.
      lanes[lane] = static_cast<std::uint8_t>(group.firstLow[x & 15] & group.firstHigh[x >> 4] &
                                              group.secondLow[y & 15] & group.secondHigh[y >> 4] &
                                              group.thirdLow[z & 15] & group.thirdHigh[z >> 4]);
      any |= lanes[lane];
    }
    if (any) return base;
  }
  return end;
}

#ifdef GLIM2_HAVE_AVX2_PATH
#define GLIM2_AVX2 __attribute__((target("avx2"), always_inline)) inline

// An aligned load, which relies on the alignas(32) of the BucketGroup tables.
GLIM2_AVX2 __m256i Table(const std::array<std::uint8_t, 32>& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.data()));
}

// Bucket bits of 32 bytes: the entry of the low nibble and that of the high one.
GLIM2_AVX2 __m256i Lookup(__m256i low, __m256i high, __m256i v) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // The shift works on 16-bit units and lets in bits of the neighbouring byte, which the mask
  // removes. The low nibble is masked too, because a shuffle index with its top bit set yields
  // zero.
  return _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble)),
                          _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
}

// Built for AVX2 whatever the flags of the rest, so it may run only after HasAvx2 has said yes.
__attribute__((target("avx2"))) int NextHitAvx2(const BucketGroup& group, const std::uint8_t* bytes,
                                                int from, int end, std::uint8_t* lanes) {
  const __m256i firstLow = Table(group.firstLow), firstHigh = Table(group.firstHigh);
  const __m256i secondLow = Table(group.secondLow), secondHigh = Table(group.secondHigh);
  const __m256i thirdLow = Table(group.thirdLow), thirdHigh = Table(group.thirdHigh);
  const int stride = group.stride;
  for (int base = from; base < end; base += kStep) {
    const std::uint8_t* at = bytes + base;
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + stride));
    __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2 * stride));
    __m256i hits = _mm256_and_si256(
        Lookup(firstLow, firstHigh, x),
        _mm256_and_si256(Lookup(secondLow, secondHigh, y), Lookup(thirdLow, thirdHigh, z)));
    // True when no bit is set; lanes is written only for a step with hits.
    if (_mm256_testz_si256(hits, hits)) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), hits);
    return base;
  }
  return end;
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

}  // namespace

int AddBucket(SectorFilter& filter, int stride, const ByteSet& first, const ByteSet& second,
              const ByteSet& third) {
  for (std::size_t b = 0; b < filter.keys.size(); ++b) {
    const SectorFilter::Key& key = filter.keys[b];
    if (key.stride == stride && key.first == first && key.second == second && key.third == third)
      return static_cast<int>(b);
  }
  int bucket = static_cast<int>(filter.keys.size());
  // Checked after the search for an equal bucket, so sharing still works when all are taken. The
  // limit also keeps each bucket number within the 64 bits of Candidates::touched.
  if (bucket >= kMaxBuckets) return -1;
  BucketGroup* group = nullptr;
  for (BucketGroup& g : filter.groups)
    if (g.stride == stride && g.buckets < kBucketsPerGroup) group = &g;
  // A ninth bucket of the same stride opens a second group, where the bits start again from 1.
  if (group == nullptr) {
    filter.groups.push_back(BucketGroup{});
    group = &filter.groups.back();
    group->stride = stride;
  }
  group->bucketIds[group->buckets] = static_cast<std::uint8_t>(bucket);
  // The bit is taken before the count goes up: the fourth bucket of a group gets 1 << 3, which is
  // 8.
  auto bit = static_cast<std::uint8_t>(1u << group->buckets++);
  AddToTables(first, bit, group->firstLow, group->firstHigh);
  AddToTables(second, bit, group->secondLow, group->secondHigh);
  AddToTables(third, bit, group->thirdLow, group->thirdHigh);
  filter.keys.push_back({stride, first, second, third});
  return bucket;
}

void FindCandidates(const SectorFilter& filter, const std::uint8_t* sector, Candidates& out,
                    bool scalarOnly) {
  out.touched = 0;
  if (filter.groups.empty()) return;
  PaddedSector padded;
  std::memcpy(padded.bytes, sector, kSectorSize);
  // The last step loads up to 2 * stride bytes past the sector, so a tail of 64 covers strides up
  // to 32.
  std::memset(padded.bytes + kSectorSize, 0, sizeof padded.bytes - kSectorSize);
  NextHitFunction next = Scanner(scalarOnly);
  std::uint8_t lanes[kStep];
  // The scanner returns the start of a step with hits, and the loop goes on one step later: a hit
  // step at 64 marks offsets from 64 to 95, then the scan resumes at 96.
  for (const BucketGroup& group : filter.groups)
    for (int base = 0; (base = next(group, padded.bytes, base, kSectorSize, lanes)) < kSectorSize; base += kStep)
      MarkLanes(out, group, lanes, base);
}

// The result has one bit per sector, so sectors may be at most 64. Offsets near a sector's end see
// the next sector's bytes here, not the zeros of PaddedSector, so a marked sector may turn out to
// have no candidates in FindCandidates.
std::uint64_t SectorsWithCandidates(const SectorFilter& filter, const std::uint8_t* block, int sectors,
                                    bool scalarOnly) {
  NextHitFunction next = Scanner(scalarOnly);
  const int end = sectors * kSectorSize;
  std::uint64_t marked = 0;
  std::uint8_t lanes[kStep];
  for (const BucketGroup& group : filter.groups) {
    int base = 0;
    while (base < end) {
      int sector = base / kSectorSize;
      // A sector once marked needs no further look.
      if (marked >> sector & 1) {
        base = (sector + 1) * kSectorSize;
        continue;
      }
      // The scan stops at the end of this sector, so that a hit belongs to it; without one, base
      // comes back as the start of the next sector.
      base = next(group, block, base, (sector + 1) * kSectorSize, lanes);
      if (base < (sector + 1) * kSectorSize) {
        marked |= std::uint64_t{1} << sector;
        base = (sector + 1) * kSectorSize;
      }
    }
  }
  return marked;
}

}  // namespace glim2
