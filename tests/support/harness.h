// A whole program for scenario tests: the scripted console, an in-memory
// drive and the state record, started as the real program starts.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "disk/memory_disk.h"
#include "editor/program.h"
#include "term/scripted_console.h"

namespace glim2::test {

struct Harness {
  explicit Harness(std::int64_t sectors = 64, std::uint32_t sectorsPerTrack = 63);
  // The program's drive is a layer over the in-memory drive (the undo record).
  using MakeLayer = std::function<std::unique_ptr<DiskServices>(MemoryDisk&)>;
  explicit Harness(const MakeLayer& makeLayer, std::int64_t sectors = 64);

  ScriptedConsole console;
  MemoryDisk disk;
  std::unique_ptr<DiskServices> layer;
  Program program;
  std::ostringstream out;
  std::vector<std::uint8_t> original;  // the drive's bytes before the run

  // Fills every sector with a pattern of its own number, then keeps a copy.
  void FillDistinct();
  void Remember() { original = disk.bytes; }
  // Start-up as the program does it: probe, size text, sector 0.
  void StartUp();
  // Runs the main loop until F10/Alt-X or the end of the script.
  // Returns true when the loop itself ended (F10 or Alt-X).
  bool Run();
  // The whole program, start-up to usage lines; the exit code.
  int RunWhole();

  // The sectors in which the drive now differs from `original`.
  std::vector<std::int64_t> ChangedSectors() const;
  std::string Row(int row) const { return console.screen.RowUtf8(row); }
};

}  // namespace glim2::test
