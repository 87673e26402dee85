// The blocks of a drive scan, read ahead of it by a small pool of threads in
// chunks of several blocks (one large request each), every block's candidate
// sectors found by the thread that read it, and tested there too: the test is
// pure, so the scan's own thread need test only the sectors that match. The scan takes the blocks in drive
// order and alone decides what they mean: a failed read is only reported when
// the scan reaches that block, so a read made past a hit or a key is never
// heard of. Memory stays bounded by the ring of chunks, whatever the drive.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/disk_services.h"
#include "editor/tools/search_sector.h"

namespace glim2 {

// The blocks of one scan: from first to the end of the drive, each
// blockLength sectors long but the last, which holds the rest.
struct BlockRun {
  SectorNumber first = 0;
  SectorNumber end = 0;  // one past the last sector
  int blockLength = 1;

  std::int64_t Blocks() const { return (end - first + blockLength - 1) / blockLength; }
};

struct ReadAheadShape {
  int workers = 0;         // 0: a chunk is read on the scan's own thread when it is first needed
  int blocksPerChunk = 1;  // blocks one read request covers (the first few cover 1, 2, 4, ...)
  int chunks = 1;          // chunks held at once
};

// Cores this process may run on (its affinity mask), at least 1.
int UsableCores();

// The shape for a run on this many cores: threads up to what the memory
// bandwidth rewards, large requests, a ring under the search's memory bound;
// a run no longer than the ring is read block by block, as threads would only
// be started to be stopped.
ReadAheadShape ChooseReadAhead(const BlockRun& run, int cores);

// The memory a ReadAhead of this shape takes for blocks of this length.
std::size_t ReadAheadBytes(const ReadAheadShape& shape, int blockLength);

struct ScannedBlock {
  const std::uint8_t* sectors = nullptr;  // count sectors, when status is 0
  int count = 0;
  std::uint8_t status = kStatusOk;  // of the read of this block
  std::uint64_t candidates = 0;     // bit i: sector i holds a match
};

class ReadAhead {
 public:
  ReadAhead(DiskServices& disk, const SectorMatcher& matcher, const BlockRun& run, const ReadAheadShape& shape);
  // Stops the pool; reads in flight are finished and forgotten.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // False when its memory could not be had; then nothing may be taken.
  bool Ready() const { return memory_ != nullptr; }
  // Block k of the run (from 0), once it has been read. Blocks are taken in
  // ascending order; what it points to stays until the next block is taken.
  ScannedBlock Take(std::int64_t k);

 private:
  // A slot of the ring; filled, and the scan's released_, under mutex_.
  struct Chunk {
    std::int64_t filled = -1;       // the chunk whose blocks stand here
    std::condition_variable ready;  // filled moved on: the scan may go on
    std::condition_variable free;   // released_ moved past it: a worker may fill it
    std::uint8_t* data = nullptr;
    std::uint64_t* candidates = nullptr;  // one word per block
    int failedBlock = -1;                 // the first block whose read failed, -1 none
    std::uint8_t failStatus = kStatusOk;
  };

  Chunk& Slot(std::int64_t chunk) { return chunks_[static_cast<std::size_t>(chunk % shape_.chunks)]; }
  void Fill(Chunk& chunk, std::int64_t index);
  // Chunks grow 1, 2, 4, ... blocks long up to blocksPerChunk, so that a hit
  // in the first blocks is found after reads no larger than its own block.
  std::int64_t FirstBlockOf(std::int64_t chunk) const;
  std::int64_t ChunkOf(std::int64_t block) const;
  // The chunks below this may be read once the scan is done with released
  // of them: a slot must be free, and the reach grows with the scan from one
  // chunk to the ring, so that a hit near the start costs few reads.
  std::int64_t Reachable(std::int64_t released) const;
  void Work();
  void Stop();

  DiskServices& disk_;
  const SectorMatcher& matcher_;
  BlockRun run_;
  ReadAheadShape shape_;
  int growingChunks_ = 0;  // the chunks shorter than blocksPerChunk
  std::int64_t chunkCount_ = 0;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::unique_ptr<std::uint64_t[]> candidateWords_;
  std::unique_ptr<Chunk[]> chunks_;
  std::vector<std::thread> threads_;
  std::atomic<std::int64_t> nextChunk_{0};  // the next chunk a worker takes on
  // Sleeping, not spinning, while waiting: on few cores a spinning scan
  // would take the time of the workers it waits for.
  std::mutex mutex_;
  std::int64_t released_ = 0;  // chunks the scan is done with, from 0
  std::atomic<bool> stopping_{false};
  std::int64_t current_ = -1;  // the chunk the scan is in
};

}  // namespace glim2
