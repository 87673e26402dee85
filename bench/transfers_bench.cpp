// Saving and loading sector files through the program's own paths (the key
// script, the main loop, the POSIX disk) beside dd doing the same transfer.
//   transfers_bench IMAGE WORKDIR [FIRST [SAVE_COUNT [LOAD_COUNT]]]
// Prints MiB/s of each, the time ratio glim2/dd and the peak memory after a
// small and a large transfer, which should not differ. The load runs once
// without and once with its undo file (recorded in one go before the first
// write), both against dd oflag=dsync.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "disk/posix_disk.h"
#include "disk/undo_disk.h"
#include "editor/program.h"
#include "editor/startup.h"
#include "term/scripted_console.h"

extern char** environ;

namespace {

using namespace glim2;
namespace fs = std::filesystem;

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Fail(const std::string& what) {
  std::cerr << "transfers_bench: " << what << "\n";
  std::exit(1);
}

// dd without a shell: the arguments go straight to the program.
void RunDd(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("dd")};
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dd", nullptr, nullptr, argv.data(), environ) != 0) Fail("cannot start dd");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("dd failed");
}

// One run of the whole program on the image with a key script, with the undo
// record below the drive as start-up puts it (off unless a file is named).
void RunGlim2(const std::string& image, const std::function<void(ScriptedConsole&)>& script,
              const std::string& undoFile = "") {
  PosixDisk backend(image);
  if (!backend.writable()) Fail("the image is not writable: " + image);
  UndoPlace place;
  place.off = undoFile.empty();
  place.file = undoFile;
  UndoDisk disk(backend, image, place);
  ScriptedConsole console;
  script(console);
  console.Press(kF10);
  Program program(console, disk);
  std::ostringstream out;
  if (RunProgram(program, out, ScreenSession{}) != 0) Fail("glim2 did not start on " + image);
  if (console.screen.bells != 1 && console.screen.bells != 0) Fail("a transfer rang the bell");
  if (!disk.failure().empty()) Fail(disk.failure());
}

void Save(const std::string& image, std::int64_t first, std::int64_t count, const std::string& file) {
  fs::remove(file);
  RunGlim2(image, [&](ScriptedConsole& c) {
    c.Press(kF5).Line(std::to_string(first)).Press(kAltF2).Line(file).Line(std::to_string(count));
  });
  if (static_cast<std::int64_t>(fs::file_size(file)) != count * kSectorSize) Fail("short save " + file);
}

void Load(const std::string& image, std::int64_t first, const std::string& file, const std::string& undoFile = "") {
  RunGlim2(
      image, [&](ScriptedConsole& c) { c.Press(kF5).Line(std::to_string(first)).Press(kCtrlF2).Line(file).Press('Y'); },
      undoFile);
}

// Whether count bytes of a from offsetA equal those of b from offsetB.
bool SameBytes(const std::string& a, std::int64_t offsetA, const std::string& b, std::int64_t offsetB,
               std::int64_t count) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  x.seekg(offsetA);
  y.seekg(offsetB);
  std::vector<char> p(1 << 16), q(1 << 16);
  while (count > 0) {
    auto chunk = static_cast<std::streamsize>(std::min<std::int64_t>(count, p.size()));
    x.read(p.data(), chunk);
    y.read(q.data(), chunk);
    if (x.gcount() != chunk || y.gcount() != chunk || !std::equal(p.begin(), p.begin() + chunk, q.begin()))
      return false;
    count -= chunk;
  }
  return true;
}

double MiBps(std::int64_t sectors, double seconds) {
  return static_cast<double>(sectors) * kSectorSize / (1024.0 * 1024.0) / seconds;
}

void Report(const char* what, std::int64_t ourSectors, double ours, std::int64_t ddSectors, double dd) {
  std::printf("%-28s glim2 %7.3f s %8.1f MiB/s   dd %7.3f s %8.1f MiB/s   time ratio %.2f\n", what, ours,
              MiBps(ourSectors, ours), dd, MiBps(ddSectors, dd), ours / dd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: transfers_bench IMAGE WORKDIR [FIRST [SAVE_COUNT [LOAD_COUNT]]]");
  std::string image = fs::absolute(argv[1]).string();
  fs::current_path(argv[2]);
  std::int64_t first = argc > 3 ? std::atoll(argv[3]) : 1000;
  std::int64_t saveCount = argc > 4 ? std::atoll(argv[4]) : 200000;
  std::int64_t loadCount = argc > 5 ? std::atoll(argv[5]) : 20000;
  const std::string s = std::to_string(first);

  // Memory after a small transfer and after the large one: the same peak.
  // Starting dd once first keeps its start-up cost out of the comparison.
  RunDd({"if=/dev/zero", "of=/dev/null", "count=1", "status=none"});
  Save(image, first, 2000, "small.bin");
  long peakSmallSave = PeakKiB();

  double ourSave = 1e9, ddSave = 1e9;
  for (int round = 0; round < 3; ++round) {
    ddSave = std::min(ddSave, Seconds([&] {
      RunDd({"if=" + image, "of=dd-save.bin", "bs=512", "skip=" + s, "count=" + std::to_string(saveCount),
             "status=none"});
    }));
    ourSave = std::min(ourSave, Seconds([&] { Save(image, first, saveCount, "save.bin"); }));
  }
  long peakLargeSave = PeakKiB();
  if (!SameBytes("save.bin", 0, "dd-save.bin", 0, saveCount * kSectorSize))
    Fail("glim2 and dd saved different bytes");

  // The records loaded are those that follow the target on the drive, so the
  // loads change the image; glim2 and dd write the same bytes to the same place.
  const std::string skip = "skip=" + std::to_string(loadCount);
  RunDd({"if=save.bin", "of=load.bin", "bs=512", skip, "count=" + std::to_string(loadCount), "status=none"});
  RunDd({"if=save.bin", "of=small-load.bin", "bs=512", skip, "count=2000", "status=none"});
  Load(image, first, "small-load.bin");
  long peakSmallLoad = PeakKiB();
  // The load without and with its undo file (as glim2 runs by default) and
  // dd take turns in each round, so a busy machine slows all three alike.
  double ourLoad = 1e9, ddLoad = 1e9, ourUndoLoad = 1e9;
  long peakLargeLoad = 0;
  for (int round = 0; round < 5; ++round) {
    ourLoad = std::min(ourLoad, Seconds([&] { Load(image, first, "load.bin"); }));
    // All records but the last, which stays in the buffer, are on the drive.
    if (round == 0 && !SameBytes("load.bin", 0, image, first * kSectorSize, (loadCount - 1) * kSectorSize))
      Fail("Ctrl-F2 did not write the file's records");
    if (round == 0) peakLargeLoad = PeakKiB();
    ddLoad = std::min(ddLoad, Seconds([&] {
      RunDd({"if=load.bin", "of=" + image, "bs=512", "seek=" + s, "conv=notrunc", "oflag=dsync", "status=none"});
    }));
    fs::remove("load.undo");
    ourUndoLoad = std::min(ourUndoLoad, Seconds([&] { Load(image, first, "load.bin", "load.undo"); }));
  }
  auto undoBytes = static_cast<std::int64_t>(fs::file_size("load.undo"));
  // One record for each sector written, no more.
  if ((undoBytes / static_cast<std::int64_t>(kUndoRecordSize)) != loadCount - 1)
    Fail("the undo file does not hold one record per write");
  long peakUndoLoad = PeakKiB();

  std::printf("image %s, first sector %lld\n", image.c_str(), static_cast<long long>(first));
  Report(("save " + std::to_string(saveCount) + " (Alt-F2)").c_str(), saveCount, ourSave, saveCount, ddSave);
  // Ctrl-F2 writes all records but the last, which stays in the buffer.
  Report(("load " + std::to_string(loadCount) + " (Ctrl-F2)").c_str(), loadCount - 1, ourLoad, loadCount,
         ddLoad);
  Report(("load " + std::to_string(loadCount) + " (Ctrl-F2, undo)").c_str(), loadCount - 1, ourUndoLoad, loadCount,
         ddLoad);
  std::printf("undo file of the load: %lld bytes; undo against no undo: time ratio %.2f\n",
              static_cast<long long>(undoBytes), ourUndoLoad / ourLoad);
  std::printf(
      "peak memory: save 2000 %ld KiB, save %lld %ld KiB; load 2000 %ld KiB, load %lld %ld KiB, with undo %ld KiB\n",
      peakSmallSave, static_cast<long long>(saveCount), peakLargeSave, peakSmallLoad,
      static_cast<long long>(loadCount), peakLargeLoad, peakUndoLoad);
  return 0;
}
