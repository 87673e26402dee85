// A quick filter over sectors for many patterns at once. Each bucket stands
// for four byte sets and a stride (1, or 2 for UTF-16): an offset j is a
// candidate of the bucket when the raw byte at j may be in the first set, the
// byte at j + stride in the second, the one at j + 2 stride in the third and
// the one at j + 3 stride in the fourth. The first three are kept as nibble
// tables, eight buckets to a group, so the filter may let more through, never
// less; the fourth is looked up for the few offsets those let through.
// Candidates are checked exactly.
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

// Bit k of entry n: a byte with this nibble may be in the set of the group's
// bucket k. Each table stands twice, once per 128-bit lane of a 256-bit register.
struct NibbleTables {
  alignas(32) std::array<std::uint8_t, 32> low{};
  alignas(32) std::array<std::uint8_t, 32> high{};
};

struct BucketGroup {
  int buckets = 0;
  std::array<std::uint8_t, kBucketsPerGroup> bucketIds{};  // bit k stands for bucket bucketIds[k]
  bool stride1 = false, stride2 = false;                  // which strides its buckets have
  NibbleTables first, second1, third1, second2, third2;   // later bytes per stride
  std::uint8_t fourthChecked = 0;                          // bit k: bucket k has a fourth set
  bool pairFirst = false;                                  // the first two bytes are tested on their own first
  std::array<std::uint8_t, kBucketsPerGroup> strides{};
  std::array<ByteSet, kBucketsPerGroup> fourth;
};

struct SectorFilter {
  struct Key {
    int stride;
    ByteSet first, second, third, fourth;
  };
  std::vector<Key> keys;  // one per bucket
  std::vector<BucketGroup> groups;
};

// The bucket for the sets (the fourth may be left out: every byte); an equal
// bucket already present is shared. -1 when all buckets are taken.
int AddBucket(SectorFilter& filter, int stride, const ByteSet& first, const ByteSet& second,
              const ByteSet& third, const ByteSet& fourth = ByteSet().set());
// Puts the buckets into groups, once all are added: each stride in groups of
// eight, the two remainders together when they fit in one group.
void PackBuckets(SectorFilter& filter);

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
