#include "editor/tools/scan_read_ahead.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace glim2 {

namespace {

// 256 KiB a request: large enough that a request costs little beside its
// copy, small enough that a ring of them stays well under the memory bound.
constexpr int kChunkSectors = 512;
constexpr std::int64_t kRingBytes = 6 * 1024 * 1024;
// Past this many readers of the page cache the memory bus is the limit.
constexpr int kMaxWorkers = 8;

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
  // reads each chunk itself, still in large requests.
  shape.workers = cores > 1 ? std::min(cores, kMaxWorkers) : 0;
  shape.chunks = shape.workers == 0 ? 1 : std::min(ringChunks, 2 * shape.workers + 2);
  return shape;
}

ReadAhead::ReadAhead(DiskServices& disk, const SectorMatcher& matcher, const BlockRun& run, const ReadAheadShape& shape)
    : disk_(disk), matcher_(matcher), run_(run), shape_(shape) {
  while ((1 << growingChunks_) < shape.blocksPerChunk) ++growingChunks_;
  chunkCount_ = run.Blocks() > 0 ? ChunkOf(run.Blocks() - 1) + 1 : 0;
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

void ReadAhead::Fill(Chunk& chunk, std::int64_t index) {
  const std::int64_t firstBlock = FirstBlockOf(index);
  const auto blocks = static_cast<int>(std::min(FirstBlockOf(index + 1), run_.Blocks()) - firstBlock);
  const SectorNumber lba = run_.first + firstBlock * run_.blockLength;
  auto sectorsFrom = [&](int b, int count) {
    return static_cast<std::uint32_t>(std::min<SectorNumber>(std::int64_t{count} * run_.blockLength,
                                                             run_.end - lba - std::int64_t{b} * run_.blockLength));
  };
  auto blockLba = [&](int b) { return lba + std::int64_t{b} * run_.blockLength; };
  auto blockData = [&](int b) { return chunk.data + static_cast<std::size_t>(b) * run_.blockLength * kSectorSize; };
  chunk.failedBlock = -1;
  std::uint8_t status = disk_.ReadSectors(lba, sectorsFrom(0, blocks), chunk.data);
  if (status != kStatusOk && blocks == 1) {
    chunk.failedBlock = 0;
    chunk.failStatus = status;
  } else if (status != kStatusOk) {
    // Which block failed decides where the scan stops: read them one by one.
    for (int b = 0; b < blocks && chunk.failedBlock < 0; ++b) {
      if (stopping_.load(std::memory_order_relaxed)) return;
      status = disk_.ReadSectors(blockLba(b), sectorsFrom(b, 1), blockData(b));
      if (status != kStatusOk) {
        chunk.failedBlock = b;
        chunk.failStatus = status;
      }
    }
  }
  const int good = chunk.failedBlock < 0 ? blocks : chunk.failedBlock;
  for (int b = 0; b < good; ++b) {
    const std::uint8_t* data = blockData(b);
    std::uint64_t candidates = SectorsWithCandidates(matcher_.filter, data, static_cast<int>(sectorsFrom(b, 1)));
    for (std::uint64_t bits = candidates; bits != 0; bits &= bits - 1) {
      int i = __builtin_ctzll(bits);
      if (!FindFirstMatch(matcher_, data + i * kSectorSize)) candidates &= ~(std::uint64_t{1} << i);
    }
    chunk.candidates[b] = candidates;
  }
}

std::int64_t ReadAhead::FirstBlockOf(std::int64_t chunk) const {
  if (chunk <= growingChunks_) return (std::int64_t{1} << chunk) - 1;
  return (std::int64_t{1} << growingChunks_) - 1 + (chunk - growingChunks_) * shape_.blocksPerChunk;
}

std::int64_t ReadAhead::ChunkOf(std::int64_t block) const {
  const std::int64_t growing = (std::int64_t{1} << growingChunks_) - 1;
  if (block < growing) return 63 - __builtin_clzll(static_cast<std::uint64_t>(block) + 1);
  return growingChunks_ + (block - growing) / shape_.blocksPerChunk;
}

std::int64_t ReadAhead::Reachable(std::int64_t released) const {
  return released + std::min<std::int64_t>(shape_.chunks, 1 + released);
}

void ReadAhead::Work() {
  for (;;) {
    std::int64_t index = nextChunk_.fetch_add(1, std::memory_order_relaxed);
    if (index >= chunkCount_) return;
    Chunk& chunk = Slot(index);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      chunk.free.wait(lock, [&] { return stopping_.load(std::memory_order_relaxed) || index < Reachable(released_); });
      if (stopping_.load(std::memory_order_relaxed)) return;
    }
    Fill(chunk, index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.filled = index;
    }
    chunk.ready.notify_one();
  }
}

ScannedBlock ReadAhead::Take(std::int64_t k) {
  const std::int64_t index = ChunkOf(k);
  Chunk& chunk = Slot(index);
  if (index != current_) {
    if (shape_.workers == 0) {
      Fill(chunk, index);
    } else {
      if (current_ >= 0) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          released_ = current_ + 1;
        }
        // More workers than slots may wait on one.
        for (std::int64_t i = Reachable(current_); i < Reachable(current_ + 1); ++i) Slot(i).free.notify_all();
      }
      std::unique_lock<std::mutex> lock(mutex_);
      chunk.ready.wait(lock, [&] { return chunk.filled == index; });
    }
    current_ = index;
  }
  const auto b = static_cast<int>(k - FirstBlockOf(index));
  ScannedBlock block;
  const SectorNumber lba = run_.first + k * run_.blockLength;
  block.count = static_cast<int>(std::min<std::int64_t>(run_.blockLength, run_.end - lba));
  if (chunk.failedBlock >= 0 && b >= chunk.failedBlock) {
    block.status = chunk.failStatus;
    return block;
  }
  block.sectors = chunk.data + static_cast<std::size_t>(b) * run_.blockLength * kSectorSize;
  block.candidates = chunk.candidates[b];
  return block;
}

}  // namespace glim2
