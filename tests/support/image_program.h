// The whole program on a disk image through the POSIX backend, for images
// too large to hold in memory (sparse files of several TiB), with the
// scripted console.
#pragma once
#include <initializer_list>
#include <sstream>
#include <string>

#include "disk/posix_disk.h"
#include "editor/program.h"
#include "term/scripted_console.h"

namespace glim2::test {

struct ImageProgram {
  explicit ImageProgram(const std::string& path);

  ScriptedConsole console;
  PosixDisk disk;
  Program program;
  std::ostringstream out;

  // Queues the keys and runs the main loop until they run out.
  void Keys(std::initializer_list<KeyCode> keys);
  // The keys, then a typed line, then the main loop.
  void KeysAndLine(std::initializer_list<KeyCode> keys, const std::string& line);
  const ScreenModel& Screen() const { return console.seen.back(); }
};

// The NTFS or FAT volume that begins at the image's sector 0, remembered as
// drawing its boot sector would; its geometry.
Volume RememberVolumeAtStart(ImageProgram& image);

// The sectors in which two images of the same size differ, found by comparing
// only where either holds data (SEEK_DATA): holes read as zeros in both.
std::vector<std::int64_t> DifferingSectors(const std::string& a, const std::string& b);

// A drive's whole map of data, asked for span by span as a scan asks for it,
// stretches that touch joined (answers of two spans may cut one).
std::vector<SectorRange> WholeMap(DiskServices& disk, SectorNumber sectors, SectorNumber span);

}  // namespace glim2::test
