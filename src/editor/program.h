// The records the program keeps for the whole run, in one plain struct made by
// main (or by a test) and passed to every operation with the console and the
// disk services. Only interfaces stand below this header.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/sector.h"
#include "disk/disk_services.h"
#include "disk/drive_files.h"
#include "editor/volume_registry.h"
#include "editor/volume_walks.h"
#include "fs/partition_entry.h"
#include "term/console.h"

namespace glim2 {

struct DriveValues {
  std::uint8_t driveNumber = 0x80;
  SectorNumber totalSectors = 0;
  std::int32_t sectorsPerTrack = 0;
  std::string sizeText;  // " из 000002D0 (      0.36Мб)"
  // The drive argument (UTF-8) when it named nothing and was read as a
  // number: a failed start names it rather than the drive it gave.
  std::string notFound;
  // The container format the image is served in (qcow2, vmdk, ...); empty
  // for raw data and devices.
  std::string imageFormat;
  DriveParameters parameters;
  // What the drive is made of: never a target of a save, and the read
  // protection saved files get.
  DriveFiles files;

  // 2^31 sectors or more: sector numbers count in 64 bits.
  constexpr bool Wide() const { return IsWideDrive(totalSectors); }
};

enum EditMode : std::uint8_t { kViewing = 0, kHexEditing = 1, kCharEditing = 2 };
enum Encoding : std::uint8_t { kDos = 1, kWin = 2, kUni = 3, kUtf = 4 };

struct ViewerState {
  SectorNumber currentSector = 0;
  std::uint16_t cursorOffset = 0;
  std::uint16_t topOffset = 0;  // multiple of 16, 0 to 192
  std::uint8_t editMode = kViewing;
  bool lowNibble = false;
  bool modified = false;
  std::uint8_t encoding = kDos;
  std::uint8_t helpPage = 0;
};

// Ring of the sectors moved to; slots 1 to 16, slot 0 unused.
struct SectorHistory {
  std::array<SectorNumber, 17> entries{};
  std::uint8_t index = 0;
};

struct Program {
  Program(Console& c, DiskServices& d) : console(c), disk(d) {}
  // The packet points into the record itself: a copy would aim at the original.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  DiskServices& disk;

  DriveValues drive;
  ViewerState viewer;
  Sector copyBuffer{};
  Sector sectorBuffer{};
  // The one packet of all single-sector transfers, aimed at sectorBuffer.
  DiskAddressPacket packet{.packetSize = 16, .blockCount = 1, .buffer = sectorBuffer.data()};
  SectorHistory history;
  VolumeRegistry volumes;  // every boot sector and superblock drawn
  VolumeWalks walks;       // what the folder views keep of each volume
  // The inode or record a structure view shows, for F6 to open its folder; none on the sector screen.
  struct ShownFile {
    SectorNumber volume = -1;  // the volume's first sector
    std::uint64_t number = 0;
    // `number` is a drive sector of a folder's own clusters or blocks (a
    // directory sector that names no folder of its own).
    bool folderSector = false;
  };
  std::optional<ShownFile> shown;
  // The file Shift-F6 answered with, for F6 pressed right after it to select;
  // or the structure it named, for F6 to open that structure's view.
  struct OwnerFile {
    SectorNumber volume = -1;     // the volume's first sector; -1 outside every volume
    std::string path;             // code page 866, from the root; empty for a structure
    SectorNumber structure = -1;  // a structure's first sector (an $MFT record's)
  };
  std::optional<OwnerFile> owner;
  ExtendedPartition extended;
  std::string sectorFileName;  // code page 866, empty until a file command
  std::string searchText;      // code page 866, empty until a search
  // Code page 866: shown on the prompt row in place of the help bar until the
  // next key (why a write was refused).
  std::string notice;
};

// Sector arithmetic in the drive's width: 32 bits, wrapping, below 2^31 sectors.
inline SectorNumber AddSectors(const DriveValues& drive, SectorNumber a, std::int64_t b) {
  return AddSectorsIn(drive.Wide(), a, b);
}

}  // namespace glim2

namespace glim2 {

// Every single-key read of the program goes through here: the work kept for
// the wait is done first (the screen shown), until a key comes.
// Shift-F6's owner is kept only for the F6 right after it.
inline KeyCode ReadKeyCode(Program& program) {
  if (program.walks.whileIdle) {
    auto work = std::move(program.walks.whileIdle);
    program.walks.whileIdle = nullptr;
    program.console.Present();
    work(program);
  }
  KeyCode key = program.console.ReadKey();
  if (key != kF6) program.owner.reset();
  return key;
}
// Failures during work are told by the bell alone.
inline void Bell(Program& program) { program.console.Write("\a"); }

}  // namespace glim2
