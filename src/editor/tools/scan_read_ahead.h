// The blocks of a drive scan, read ahead of it by a small pool of threads in
// chunks of several blocks (one large request each), every block's candidate
// sectors found by the thread that read it, and tested there too: the test is
// pure, so the scan's own thread need test only the sectors that match. The scan takes the blocks in drive
// order and alone decides what they mean: a failed read is only reported when
// the scan reaches that block, so a read made past a hit or a key is never
// heard of. Memory stays bounded by the ring of chunks, whatever the drive.
// When no pattern can match in a sector of zeros, the drive's map is asked
// ahead of the reads, and what it calls holes is never read: blocks wholly in
// a hole are zeros, and a run of them is taken as one step.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/data_map_ahead.h"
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
  bool scanReads = false;  // the scan fills the next free chunk itself rather than wait for one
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

// One step of the scan: a block, or a run of blocks wholly in a hole.
struct ScannedBlock {
  const std::uint8_t* sectors = nullptr;  // count sectors, when status is 0; none in a hole
  std::int64_t count = 0;                 // sectors of the step
  std::int64_t blocks = 1;
  bool hole = false;
  const std::uint8_t* lastSector = nullptr;  // the bytes of the step's last sector, when status is 0
  std::uint8_t status = kStatusOk;           // of the read of this block
  std::uint64_t candidates = 0;              // bit i: sector i holds a match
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
  // Block k of the run (from 0), once it has been read, or the run of hole
  // blocks from k. Steps are taken in ascending order, each from the block
  // after the last; what it points to stays until the next step is taken.
  ScannedBlock Take(std::int64_t k);
  // Whether the drive's map is in use: no pattern can match in zeros.
  bool PassesHoles() const { return passHoles_; }

 private:
  // Which blocks a chunk covers: firstBlock to endBlock, read as one request
  // but for the blocks wholly in a hole (dataBlocks[b] 0; empty: none are);
  // or, as a hole, none of them read.
  struct Plan {
    std::int64_t firstBlock = 0;
    std::int64_t endBlock = 0;
    bool hole = false;
    std::vector<std::uint8_t> dataBlocks;
  };
  // A slot of the ring; filled, and the scan's released_, under mutex_.
  struct Chunk {
    std::int64_t filled = -1;       // the chunk whose blocks stand here
    Plan plan;                      // set by whoever fills it, before it is filled
    std::condition_variable ready;  // filled moved on: the scan may go on
    std::condition_variable free;   // released_ moved past it: a worker may fill it
    std::uint8_t* data = nullptr;
    std::uint64_t* candidates = nullptr;  // one word per block
    int failedBlock = -1;                 // the first block whose read failed, -1 none
    std::uint8_t failStatus = kStatusOk;
  };

  Chunk& Slot(std::int64_t chunk) { return chunks_[static_cast<std::size_t>(chunk % shape_.chunks)]; }
  void Fill(Chunk& chunk);
  // Chunks grow 1, 2, 4, ... blocks long up to blocksPerChunk, so that a hit
  // in the first blocks is found after reads no larger than its own block.
  std::int64_t NominalBlocks(std::int64_t chunk) const;
  // The next chunk, from where the last one ended; under planTurn_. False
  // past the end of the run.
  bool PlanNext(std::int64_t& index, Plan& plan);
  SectorNumber BlockStart(std::int64_t block) const;
  // The chunks below this may be read once the scan is done with released
  // of them: a slot must be free, and the reach grows with the scan from one
  // chunk to the ring, so that a hit near the start costs few reads.
  std::int64_t Reachable(std::int64_t released) const;
  void Work();
  // Fills the chunk by the plan and tells the scan it stands there.
  void FillAndHandOver(Chunk& chunk, std::int64_t index, Plan plan);
  // On the scan's thread, instead of waiting: plans and fills the next chunk
  // when its slot is free. False when there was none to fill.
  bool FillNextFree();
  void Stop();

  DiskServices& disk_;
  const SectorMatcher& matcher_;
  BlockRun run_;
  ReadAheadShape shape_;
  int growingChunks_ = 0;  // the chunks shorter than blocksPerChunk
  bool passHoles_ = false;
  std::unique_ptr<std::uint8_t[]> memory_;
  std::unique_ptr<std::uint64_t[]> candidateWords_;
  std::unique_ptr<Chunk[]> chunks_;
  std::vector<std::thread> threads_;
  // The chunks are planned one after the other, map and all, apart from the
  // scan's waits: asking the map may take a round trip.
  std::mutex planTurn_;
  std::int64_t nextChunk_ = 0;  // the next chunk to plan
  std::int64_t plannedEnd_ = 0;  // the block after the last chunk planned
  DataMapAhead map_;
  // Sleeping, not spinning, while waiting: on few cores a spinning scan
  // would take the time of the workers it waits for.
  std::mutex mutex_;
  std::int64_t released_ = 0;  // chunks the scan is done with, from 0
  std::atomic<bool> stopping_{false};
  std::int64_t current_ = -1;  // the chunk the scan is in
};

}  // namespace glim2
