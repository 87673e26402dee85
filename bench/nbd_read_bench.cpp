// Reads a whole NBD export through the disk services' ReadSectors from
// several threads at once, the way a scan that reads ahead does: each thread
// takes the next block of the export until none is left.
//   nbd_read_bench URI THREADS [BLOCK_SECTORS] [RUNS]
// Prints: threads, block sectors, seconds of the best run, MiB/s.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "disk/nbd_disk.h"

int main(int argc, char** argv) {
  using namespace glim2;
  if (argc < 3) {
    std::fprintf(stderr, "usage: nbd_read_bench URI THREADS [BLOCK_SECTORS] [RUNS]\n");
    return 2;
  }
  int threads = std::max(1, std::atoi(argv[2]));
  std::uint32_t block = argc > 3 ? static_cast<std::uint32_t>(std::max(1, std::atoi(argv[3]))) : kMaxBlockSectors;
  int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  NbdSource source;
  source.uri = argv[1];
  source.readOnly = true;
  NbdDisk disk(source);
  DriveParameters parameters;
  if (!disk.GetDeviceInfo(parameters)) {
    std::fprintf(stderr, "nbd_read_bench: %s: %s\n", argv[1], disk.error().c_str());
    return 2;
  }
  auto sectors = static_cast<SectorNumber>(parameters.sectorCount);
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    std::atomic<SectorNumber> next{0};
    std::atomic<bool> failed{false};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t) {
      readers.emplace_back([&] {
        std::vector<std::uint8_t> buffer(std::size_t{block} * kSectorSize);
        for (SectorNumber lba; (lba = next.fetch_add(block)) < sectors;) {
          auto count = static_cast<std::uint32_t>(std::min<SectorNumber>(block, sectors - lba));
          if (disk.ReadSectors(lba, count, buffer.data()) != kStatusOk) failed = true;
        }
      });
    }
    for (auto& reader : readers) reader.join();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (failed) {
      std::fprintf(stderr, "nbd_read_bench: a read failed\n");
      return 1;
    }
    best = std::min(best, took.count());
  }
  double mib = static_cast<double>(sectors) * kSectorSize / (1024.0 * 1024.0);
  std::printf("%d %u %.3f %.0f\n", threads, block, best, mib / best);
  return 0;
}
