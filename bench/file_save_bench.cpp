// Saving a file out of a FAT volume through the program's own path (the
// extent reader, the writer with its NAME.part, sync and rename) on a disk
// image, as F2 in the directory view does it.
//   file_save_bench IMAGE SHORTNAME OUT      SHORTNAME as the entry holds it: "BIG     BIN"
// Prints the bytes saved, the seconds and the peak memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "editor/program.h"
#include "editor/tools/file_save.h"
#include "fs/cluster_file.h"
#include "fs/directory_entry.h"
#include "fs/volume_layout.h"
#include "term/scripted_console.h"

namespace {

using namespace glim2;

int Fail(const std::string& what) {
  std::cerr << "file_save_bench: " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: file_save_bench IMAGE SHORTNAME OUT");
  const std::string wanted = argv[2];
  ScriptedConsole console;
  PosixDisk disk(argv[1], true);
  DriveParameters parameters;
  if (!disk.ExtensionsPresent() || !disk.GetDeviceInfo(parameters)) return Fail("cannot open the image");
  Program program(console, disk);
  program.drive.totalSectors = static_cast<SectorNumber>(parameters.sectorCount);
  Sector boot{};
  if (disk.ReadSectors(0, 1, boot.data()) != kStatusOk) return Fail("cannot read the boot sector");
  const DrawnVolume volume = DrawnVolumeOf(LayoutOf(boot, ChooseVolumeKind(boot), 0), boot);
  // The root directory, sector by sector, for the entry.
  std::unique_ptr<ExtentSource> root = ClusterFileExtents(disk, program.drive.totalSectors, volume,
                                                          FatEntryFile(0, 0, true, false));
  FileExtent extent;
  std::optional<FatDirectoryEntry> found;
  while (!found && root->Next(extent)) {
    for (std::uint64_t s = 0; !found && s < extent.bytes / kSectorSize; ++s) {
      Sector sector{};
      if (disk.ReadSectors(extent.sector + static_cast<SectorNumber>(s), 1, sector.data()) != kStatusOk) break;
      for (const FatDirectoryEntry& e : FatDirectoryEntries(sector))
        if (e.name + e.extension == wanted && !e.Deleted()) found = e;
    }
  }
  if (!found) return Fail("no entry " + wanted + " in the root directory");
  std::unique_ptr<ExtentSource> extents = ClusterFileExtents(
      disk, program.drive.totalSectors, volume, FatEntryFile(found->firstCluster, found->size, false, false));
  console.Line(argv[3]);
  auto start = std::chrono::steady_clock::now();
  std::string said = SaveFile(program, SaveNameOfCp866(wanted), *extents);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s\n%.3f s, peak %ld KiB\n", StreamUtf8FromCp866(said).c_str(), seconds, usage.ru_maxrss);
  return 0;
}
