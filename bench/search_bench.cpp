// Times one whole drive search (the string as F7 reads it, its patterns and
// the scan) over a drive as glim2 opens it (a raw image through the POSIX
// disk services; an NBD URI or a qcow2 image through NBD), read-only, with a
// scripted console, in the first READINGS readings (all four unless given:
// 3 leaves out UTF-8, to show what that reading costs).
// "plain" reads block by block on one thread, without reading ahead.
//   search_bench DRIVE STRING [RUNS [READINGS [plain]]]
// Prints: seconds of the best run, MiB/s, the growth of peak memory during
// the search in KiB, and whether the search found something; then the peak
// memory of the whole process in KiB and the cores it may use.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "base/cp866.h"
#include "base/encodings.h"
#include "disk/nbd_drive.h"
#include "disk/posix_disk.h"
#include "editor/sector_transfer.h"
#include "editor/startup.h"
#include "editor/tools/scan_drive.h"
#include "editor/tools/search_patterns.h"
#include "editor/tools/search_sector.h"
#include "term/console.h"
#include "term/scripted_console.h"

namespace {

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// Lets VmHWM start again from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  using namespace glim2;
  if (argc < 3) {
    std::fprintf(stderr, "usage: search_bench DRIVE STRING [RUNS [READINGS [plain]]]\n");
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  int readings = argc > 4 ? std::atoi(argv[4]) : kSearchReadings;
  bool plain = argc > 5 && std::string(argv[5]) == "plain";
  std::unique_ptr<DiskServices> disk = OpenNbdDrive(argv[1], true, ProcessEnvironment);
  if (!disk) disk = std::make_unique<PosixDisk>(argv[1], true);
  ScriptedConsole console;
  Program program(console, *disk);
  if (!disk->GetDeviceInfo(program.drive.parameters)) {
    std::fprintf(stderr, "search_bench: cannot open %s\n", argv[1]);
    return 2;
  }
  program.drive.totalSectors = TotalSectorsOf(program.drive.parameters.sectorCount);
  program.drive.sectorsPerTrack = static_cast<std::int32_t>(program.drive.parameters.physSectorsPerTrack);
  double best = 1e30;
  long peakGrowth = 0;
  bool found = false;
  for (int run = 0; run < runs; ++run) {
    ReadSector(program, 0, true);
    ResetPeak();
    long before = StatusKib("VmRSS:");
    auto start = std::chrono::steady_clock::now();
    // The prompt of F7 takes at most kLineInputLimit characters.
    std::string typed = Cp866FromUtf8(argv[2]);
    typed.resize(std::min(typed.size(), kLineInputLimit));
    PatternTable table;
    BuildPatternTable(UpCaseText(typed), table);
    SectorMatcher matcher = CompileMatcher(table, readings);
    if (plain)
      ScanDrive(program, matcher, ReadAheadShape{});
    else
      ScanDrive(program, matcher);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    peakGrowth = std::max(peakGrowth, StatusKib("VmHWM:") - before);
    best = std::min(best, took.count());
    found = program.viewer.currentSector != program.drive.totalSectors - 1;
  }
  double mib = static_cast<double>(program.drive.totalSectors) * kSectorSize / (1024.0 * 1024.0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f %.0f %ld %s %ld %d\n", best, mib / best, peakGrowth, found ? "found" : "none", usage.ru_maxrss,
              UsableCores());
  return 0;
}
