#include "editor/tools/scan_read_ahead.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace glim2 {

namespace {

// 512 KiB a request: large enough that a request, and on many cores the
// hand-over of its chunk to the scan, costs little beside its copy; small
// enough that a ring of them stays well under the memory bound.
constexpr int kChunkSectors = 1024;
constexpr std::int64_t kRingBytes = 6 * 1024 * 1024;
// Past this many readers of the page cache the memory bus is the limit.
constexpr int kMaxWorkers = 8;
// A step over a hole covers at most 64 GiB, so the key is still tested at
// once however far the hole reaches, and no answer of the map is awaited
// for long between two tests; each step is a hand-over from a reader, which
// over a disk of terabytes of holes added up in smaller steps.
constexpr SectorNumber kHoleStepSectors = SectorNumber{1} << 27;

// The filter reads a little past the last block of a chunk: a zeroed tail.
std::size_t ChunkBytes(const ReadAheadShape& shape, int blockLength) {
  return static_cast<std::size_t>(shape.blocksPerChunk) * blockLength * kSectorSize + kFilterTail;
}

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, CPU_COUNT(&set));
}

std::size_t ReadAheadBytes(const ReadAheadShape& shape, int blockLength) {
  return static_cast<std::size_t>(shape.chunks) *
         (ChunkBytes(shape, blockLength) + static_cast<std::size_t>(shape.blocksPerChunk) * sizeof(std::uint64_t));
}

ReadAheadShape ChooseReadAhead(const BlockRun& run, int cores) {
  ReadAheadShape shape;
  shape.blocksPerChunk = std::max(1, kChunkSectors / run.blockLength);
  auto ringChunks = static_cast<int>(kRingBytes / static_cast<std::int64_t>(ChunkBytes(shape, run.blockLength)));
  if (run.end - run.first <= std::int64_t{ringChunks} * shape.blocksPerChunk * run.blockLength) return {};
  // On one core a thread of its own would only add switches; the scan then
  // reads each chunk itself, still in large requests. On two, one reader
  // beside the scan, which reads too while it would wait: the copy out of the
  // page cache costs as much as the filter, and a scan that slept for its
  // chunk would leave a core idle.
  shape.workers = cores > 2 ? std::min(cores, kMaxWorkers) : cores - 1;
  shape.scanReads = shape.workers == 1;
  shape.chunks = shape.workers == 0 ? 1 : std::min(ringChunks, 2 * shape.workers + 2);
  return shape;
}

ReadAhead::ReadAhead(DiskServices& disk, const SectorMatcher& matcher, const BlockRun& run, const ReadAheadShape& shape)
    : disk_(disk), matcher_(matcher), run_(run), shape_(shape), map_(disk, run.first, run.end) {
  while ((1 << growingChunks_) < shape.blocksPerChunk) ++growingChunks_;
  passHoles_ = !MatchesInZeros(matcher);
  const std::size_t chunkBytes = ChunkBytes(shape, run.blockLength);
  auto count = static_cast<std::size_t>(shape.chunks);
  memory_.reset(new (std::nothrow) std::uint8_t[chunkBytes * count]());
  candidateWords_.reset(new (std::nothrow) std::uint64_t[static_cast<std::size_t>(shape.blocksPerChunk) * count]);
  chunks_.reset(new (std::nothrow) Chunk[count]);
  if (!memory_ || !candidateWords_ || !chunks_) {
    memory_.reset();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    chunks_[i].data = memory_.get() + i * chunkBytes;
    chunks_[i].candidates = candidateWords_.get() + i * static_cast<std::size_t>(shape.blocksPerChunk);
  }
  for (int i = 0; i < shape.workers; ++i) {
    try {
      threads_.emplace_back(&ReadAhead::Work, this);
    } catch (const std::system_error&) {
      break;  // the threads already running will do
    }
  }
  if (threads_.empty()) shape_.workers = 0;
}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  for (int i = 0; i < shape_.chunks && chunks_; ++i) chunks_[static_cast<std::size_t>(i)].free.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void ReadAhead::Fill(Chunk& chunk) {
  const Plan& plan = chunk.plan;
  chunk.failedBlock = -1;
  if (plan.hole) return;
  const auto blocks = static_cast<int>(plan.endBlock - plan.firstBlock);
  auto blockLba = [&](int b) { return BlockStart(plan.firstBlock + b); };
  auto sectorsFrom = [&](int b, int count) {
    return static_cast<std::uint32_t>(std::min<SectorNumber>(std::int64_t{count} * run_.blockLength,
                                                             run_.end - blockLba(b)));
  };
  auto blockData = [&](int b) { return chunk.data + static_cast<std::size_t>(b) * run_.blockLength * kSectorSize; };
  auto holds = [&](int b) { return plan.dataBlocks.empty() || plan.dataBlocks[static_cast<std::size_t>(b)] != 0; };
  // Each stretch of blocks that hold data in one request; the blocks of a
  // hole are zeros without a read.
  for (int b = 0; b < blocks && chunk.failedBlock < 0;) {
    int end = b + 1;
    while (end < blocks && holds(end) == holds(b)) ++end;
    if (!holds(b)) {
      std::memset(blockData(b), 0, static_cast<std::size_t>(sectorsFrom(b, end - b)) * kSectorSize);
      b = end;
      continue;
    }
    std::uint8_t status = disk_.ReadSectors(blockLba(b), sectorsFrom(b, end - b), blockData(b));
    if (status != kStatusOk && end - b == 1) {
      chunk.failedBlock = b;
      chunk.failStatus = status;
    } else if (status != kStatusOk) {
      // Which block failed decides where the scan stops: read them one by one.
      for (int one = b; one < end && chunk.failedBlock < 0; ++one) {
        if (stopping_.load(std::memory_order_relaxed)) return;
        status = disk_.ReadSectors(blockLba(one), sectorsFrom(one, 1), blockData(one));
        if (status != kStatusOk) {
          chunk.failedBlock = one;
          chunk.failStatus = status;
        }
      }
    }
    b = end;
  }
  const int good = chunk.failedBlock < 0 ? blocks : chunk.failedBlock;
  for (int b = 0; b < good; ++b) {
    chunk.candidates[b] = 0;
    if (!holds(b)) continue;
    const std::uint8_t* data = blockData(b);
    std::uint64_t candidates = SectorsWithCandidates(matcher_.filter, data, static_cast<int>(sectorsFrom(b, 1)));
    for (std::uint64_t bits = candidates; bits != 0; bits &= bits - 1) {
      int i = __builtin_ctzll(bits);
      if (!FindFirstMatch(matcher_, data + i * kSectorSize)) candidates &= ~(std::uint64_t{1} << i);
    }
    chunk.candidates[b] = candidates;
  }
}

std::int64_t ReadAhead::NominalBlocks(std::int64_t chunk) const {
  return chunk < growingChunks_ ? std::int64_t{1} << chunk : shape_.blocksPerChunk;
}

SectorNumber ReadAhead::BlockStart(std::int64_t block) const { return run_.first + block * run_.blockLength; }

bool ReadAhead::PlanNext(std::int64_t& index, Plan& plan) {
  const std::int64_t blocks = run_.Blocks();
  if (plannedEnd_ >= blocks) return false;
  index = nextChunk_++;
  plan = Plan{plannedEnd_, std::min(blocks, plannedEnd_ + NominalBlocks(index)), false, {}};
  if (passHoles_) {
    auto blockEnd = [&](std::int64_t b) { return std::min(BlockStart(b + 1), run_.end); };
    const std::int64_t holeLimit = std::min(blocks, plan.firstBlock + std::max<SectorNumber>(1, kHoleStepSectors / run_.blockLength));
    const SectorNumber data = map_.FirstDataFrom(BlockStart(plan.firstBlock), std::min(BlockStart(holeLimit), run_.end));
    if (data >= blockEnd(plan.firstBlock)) {
      plan.hole = true;
      // Up to the block that holds the data; to the limit when none does.
      plan.endBlock = data >= run_.end ? holeLimit : std::min(holeLimit, (data - run_.first) / run_.blockLength);
    } else {
      bool all = true;
      std::vector<std::uint8_t> holds(static_cast<std::size_t>(plan.endBlock - plan.firstBlock));
      for (std::int64_t b = plan.firstBlock; b < plan.endBlock; ++b) {
        holds[static_cast<std::size_t>(b - plan.firstBlock)] = map_.FirstDataFrom(BlockStart(b), blockEnd(b)) < blockEnd(b);
        all = all && holds[static_cast<std::size_t>(b - plan.firstBlock)];
      }
      if (!all) plan.dataBlocks = std::move(holds);
    }
  }
  plannedEnd_ = plan.endBlock;
  return true;
}

std::int64_t ReadAhead::Reachable(std::int64_t released) const {
  return released + std::min<std::int64_t>(shape_.chunks, 1 + released);
}

void ReadAhead::Work() {
  for (;;) {
    std::int64_t index = 0;
    Plan plan;
    {
      std::lock_guard<std::mutex> turn(planTurn_);
      if (stopping_.load(std::memory_order_relaxed) || !PlanNext(index, plan)) return;
    }
    Chunk& chunk = Slot(index);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      chunk.free.wait(lock, [&] { return stopping_.load(std::memory_order_relaxed) || index < Reachable(released_); });
      if (stopping_.load(std::memory_order_relaxed)) return;
    }
    FillAndHandOver(chunk, index, std::move(plan));
  }
}

void ReadAhead::FillAndHandOver(Chunk& chunk, std::int64_t index, Plan plan) {
  chunk.plan = std::move(plan);
  Fill(chunk);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk.filled = index;
  }
  chunk.ready.notify_one();
}

bool ReadAhead::FillNextFree() {
  std::int64_t index = 0;
  Plan plan;
  {
    std::lock_guard<std::mutex> turn(planTurn_);
    // released_ is the scan's own to write; this is the scan's thread.
    if (nextChunk_ >= Reachable(released_) || !PlanNext(index, plan)) return false;
  }
  FillAndHandOver(Slot(index), index, std::move(plan));
  return true;
}

ScannedBlock ReadAhead::Take(std::int64_t k) {
  // Chunks follow one another without a gap: a step past the one the scan is
  // in begins the next.
  if (current_ < 0 || k >= Slot(current_).plan.endBlock) {
    const std::int64_t index = current_ + 1;
    Chunk& chunk = Slot(index);
    if (shape_.workers == 0) {
      std::int64_t planned = 0;
      std::lock_guard<std::mutex> turn(planTurn_);
      PlanNext(planned, chunk.plan);
      Fill(chunk);
    } else {
      if (current_ >= 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          released_ = current_ + 1;
        }
        // More workers than slots may wait on one.
        for (std::int64_t i = Reachable(current_); i < Reachable(current_ + 1); ++i) Slot(i).free.notify_all();
      }
      auto filled = [&] { return chunk.filled == index; };
      auto filledNow = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return filled();
      };
      // While a reader fills this chunk, the scan fills the next free ones.
      while (shape_.scanReads && !filledNow() && FillNextFree()) {
      }
      std::unique_lock<std::mutex> lock(mutex_);
      chunk.ready.wait(lock, filled);
    }
    current_ = index;
  }
  static const Sector kZeros{};
  const Chunk& chunk = Slot(current_);
  const Plan& plan = chunk.plan;
  ScannedBlock block;
  const SectorNumber lba = BlockStart(k);
  if (plan.hole) {
    block.hole = true;
    block.blocks = plan.endBlock - k;
    block.count = std::min(BlockStart(plan.endBlock), run_.end) - lba;
    block.lastSector = kZeros.data();
    return block;
  }
  const auto b = static_cast<int>(k - plan.firstBlock);
  block.count = std::min<std::int64_t>(run_.blockLength, run_.end - lba);
  if (chunk.failedBlock >= 0 && b >= chunk.failedBlock) {
    block.status = chunk.failStatus;
    return block;
  }
  block.sectors = chunk.data + static_cast<std::size_t>(b) * run_.blockLength * kSectorSize;
  block.lastSector = block.sectors + (block.count - 1) * kSectorSize;
  block.candidates = chunk.candidates[b];
  return block;
}

}  // namespace glim2
