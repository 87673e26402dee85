#include "tools/scan_drive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "screen/cp866.h"
#include "screen/number_format.h"
#include "screen/prompt.h"
#include "screen/sector_text.h"

namespace glim2 {

int ScanBlockLength(const DriveValues& drive, SectorNumber next) {
  std::int64_t length = drive.totalSectors - next;
  if (drive.sectorsPerTrack > 0) length = std::min<std::int64_t>(length, drive.sectorsPerTrack);
  return static_cast<int>(std::min<std::int64_t>(length, kMaxBlockSectors));
}

namespace {

void ShowProgress(Program& program, SectorNumber next) {
  static const std::string open = " (", close = "Мб)"_dos;
  program.console.MoveCursor(2, 24);
  program.console.Write(SectorHex(program.drive, next) + open + MegabytesText(next) + close);
  // A terminal shows it at a bounded rate; the scan does not wait for it.
  program.console.PresentThrottled();
}

// The loop of the scan over a block of kScanBlockBytes and its tail.
void ScanBlocks(Program& program, const SectorMatcher& matcher, std::uint8_t* block) {
  ViewerState& viewer = program.viewer;
  DiskAddressPacket packet{};
  packet.packetSize = 16;
  packet.buffer = block;
  for (;;) {
    if (viewer.currentSector >= program.drive.totalSectors - 1) return;
    if (program.console.KeyPressed()) {
      ReadKeyCode(program);
      return;
    }
    SectorNumber next = viewer.currentSector + 1;
    int n = ScanBlockLength(program.drive, next);
    packet.blockCount = static_cast<std::uint8_t>(n);
    packet.startLba = static_cast<std::uint64_t>(next);
    if (program.disk.ExtendedRead(packet) != kStatusOk) {
      Bell(program);
      return;
    }
    viewer.modified = false;
    ShowProgress(program, next);
    // Each sector goes through SectorBuffer in turn; one the quick filter rules
    // out need not, as long as the last one stands there when the block ends.
    std::uint64_t candidates = SectorsWithCandidates(matcher.filter, block, n);
    for (int i = 0; i < n; ++i) {
      if (!(candidates >> i & 1)) continue;
      std::memcpy(program.sectorBuffer.data(), block + i * kSectorSize, kSectorSize);
      if (SearchSector(program, matcher)) {
        viewer.currentSector = next + i;
        return;
      }
    }
    std::memcpy(program.sectorBuffer.data(), block + (n - 1) * kSectorSize, kSectorSize);
    viewer.currentSector += n;
  }
}

}  // namespace

void ScanDrive(Program& program, const SectorMatcher& matcher) {
  program.viewer.cursorOffset = 0;
  program.viewer.topOffset = 0;
  // The filter reads a little past the last sector of a read: a zeroed tail.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kScanBlockBytes + kFilterTail]());
  if (!block) {
    Bell(program);
    return;
  }
  ScanBlocks(program, matcher, block.get());
  block.reset();
  ClearPromptLines(program.console);
  Bell(program);
}

}  // namespace glim2
