// A quick filter over a whole sector for many patterns at once. Each bucket
// stands for three byte sets: an offset j is a candidate of the bucket when
// the raw byte at j may be in the first set, the byte at j + stride in the
// second and the byte at j + 2 stride in the third. Sets are kept as nibble tables (eight buckets to a group), so the
// filter may let more through, never less; candidates are checked exactly.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "disk/disk_services.h"

namespace glim2 {

using ByteSet = std::bitset<256>;

constexpr int kBucketsPerGroup = 8;
constexpr int kMaxBuckets = 64;  // 16 patterns need at most 48
// Readable bytes a scanned area needs after its end.
constexpr int kFilterTail = 64;

struct BucketGroup {
  int stride = 1;
  int buckets = 0;
  std::array<std::uint8_t, kBucketsPerGroup> bucketIds{};  // bit k stands for bucket bucketIds[k]
  // Bit k of entry n: bucket bucketIds[k] holds a byte with this nibble.
  // Each table is stored twice, once per 128-bit lane of a 256-bit register.
  alignas(32) std::array<std::uint8_t, 32> firstLow{}, firstHigh{}, secondLow{}, secondHigh{};
  alignas(32) std::array<std::uint8_t, 32> thirdLow{}, thirdHigh{};
};

struct SectorFilter {
  std::vector<BucketGroup> groups;
  struct Key {
    int stride;
    ByteSet first, second, third;
  };
  std::vector<Key> keys;  // one per bucket, to share equal buckets
};

// The bucket for the three sets; an equal bucket already present is shared.
// -1 when all buckets are taken.
int AddBucket(SectorFilter& filter, int stride, const ByteSet& first, const ByteSet& second,
              const ByteSet& third);

// touched: bit b set when bucket b has candidates; bits[b] is then the set of
// its candidate offsets (words of 64 offsets), and undefined otherwise.
struct Candidates {
  std::uint64_t touched = 0;
  std::array<std::array<std::uint64_t, kSectorSize / 64>, kMaxBuckets> bits;
};

// The vector path is taken where the processor has it unless scalarOnly.
void FindCandidates(const SectorFilter& filter, const std::uint8_t* sector, Candidates& out,
                    bool scalarOnly = false);

// Bit i set: sector i of a block of consecutive sectors may hold a match (the
// exact test of FindCandidates and MatchAt decides); unset: it cannot. The
// block must be readable for kFilterTail bytes after its last sector.
std::uint64_t SectorsWithCandidates(const SectorFilter& filter, const std::uint8_t* block, int sectors,
                                    bool scalarOnly = false);

}  // namespace glim2
