// The folder view's reading, the name search and the map of owners on a
// volume image (FAT, exFAT or NTFS from sector 0, or ext with its superblock
// at sector 2), through the program's own path.
//   folder_bench IMAGE list PATH       the folder at PATH read whole (its rows counted)
//   folder_bench IMAGE find PATTERN    the name search from the root
//   folder_bench IMAGE owner SECTOR    the first question of whose the sector is, then a later one
//   folder_bench IMAGE save HOSTDIR    the volume's root saved into HOSTDIR (F2 on "."), no deleted files
// Prints what came of it, the seconds and the peak memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/cp866.h"
#include "disk/posix_disk.h"
#include "editor/program.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_save.h"
#include "editor/tools/folder_search.h"
#include "editor/tools/sector_owners.h"
#include "fs/ext_superblock.h"
#include "fs/ntfs_volume.h"
#include "fs/volume_layout.h"
#include "term/scripted_console.h"

namespace {

using namespace glim2;

int Fail(const std::string& what) {
  std::cerr << "folder_bench: " << what << "\n";
  return 1;
}

// The volume the image holds, as a view that drew its first structure would remember it.
bool RememberVolume(Program& program) {
  std::vector<std::uint8_t> bytes(1024);
  if (program.disk.ReadSectors(2, 2, bytes.data()) == kStatusOk && LooksLikeExtSuperblock(bytes)) {
    ExtVolume ext = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
    Remember(program.volumes, {ext.firstSector, ext.lastSector, ext});
    return true;
  }
  if (program.disk.ReadSectors(0, 1, bytes.data()) != kStatusOk) return false;
  std::span<const std::uint8_t> boot(bytes.data(), 512);
  VolumeKind kind = ChooseVolumeKind(boot);
  const SectorNumber last = program.drive.totalSectors - 1;
  if (kind == kNtfs) {
    Remember(program.volumes, {0, last, NtfsGeometryOf(boot)});
    return true;
  }
  Remember(program.volumes, {0, last, DrawnVolumeOf(LayoutOf(boot, kind, 0), boot)});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: folder_bench IMAGE list|find|owner|save ARGUMENT");
  const std::string what = argv[2], argument = argv[3];
  ScriptedConsole console;
  PosixDisk disk(argv[1], true);
  DriveParameters parameters;
  if (!disk.ExtensionsPresent() || !disk.GetDeviceInfo(parameters)) return Fail("cannot open the image");
  Program program(console, disk);
  program.drive.totalSectors = static_cast<SectorNumber>(parameters.sectorCount);
  if (!RememberVolume(program)) return Fail("no volume at the image's start");
  const Volume volume = program.volumes.remembered.back();
  const auto start = std::chrono::steady_clock::now();
  std::string said;
  if (what == "list") {
    PathFound path = LookUpPath(program, volume, Cp866FromUtf8(argument));
    if (!path.missing.empty()) return Fail("no such path");
    said = std::to_string(ReadFolder(program, volume, path.folders.back()).entries.size()) + " rows";
  } else if (what == "find") {
    NameSearch search = SearchNames(program, volume, {RootFolderOf(volume)}, Cp866FromUtf8(argument));
    said = std::to_string(search.hits.size()) + " hits in " + std::to_string(search.foldersRead) + " folders";
  } else if (what == "owner") {
    program.viewer.currentSector = std::stoll(argument);
    said = StreamUtf8FromCp866(AskSectorOwner(program));
    const auto first = std::chrono::steady_clock::now();
    // What the program does while the answer is read (the map, where the answer came without it).
    if (program.walks.whileIdle) {
      auto work = std::move(program.walks.whileIdle);
      program.walks.whileIdle = nullptr;
      work(program);
      said += "\nmap made while the answer is read: " +
              std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count()) + " s";
    }
    // A later question, on another sector, answered from the map.
    const auto idle = std::chrono::steady_clock::now();
    program.viewer.currentSector = volume.firstSector + (volume.lastSector - volume.firstSector) / 2;
    const std::string later = StreamUtf8FromCp866(AskSectorOwner(program));
    const double laterSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - idle).count();
    said += "\nlater: " + later + " " + std::to_string(laterSeconds * 1000) + " ms";
    std::printf("%s\n%.3f s to the first answer\n", said.c_str(), std::chrono::duration<double>(first - start).count());
    said.clear();
  } else if (what == "save") {
    console.Line(argument);
    console.Press('n');
    said = StreamUtf8FromCp866(SaveFolder(program, volume, RootFolderOf(volume)));
  } else {
    return Fail("list, find, owner or save");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (!said.empty()) std::printf("%s\n", said.c_str());
  std::printf("%.3f s, peak %ld KiB\n", seconds, usage.ru_maxrss);
  return 0;
}
