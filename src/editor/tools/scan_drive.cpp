#include "editor/tools/scan_drive.h"

#include <algorithm>
#include <cstring>

#include "base/cp866.h"
#include "base/number_format.h"
#include "editor/sector_text.h"
#include "term/prompt.h"

namespace glim2 {

namespace {

// The length of every block but the last one of the drive.
int FullBlockLength(const DriveValues& drive) {
  return drive.sectorsPerTrack > 0 ? std::min(drive.sectorsPerTrack, kMaxBlockSectors) : kMaxBlockSectors;
}

// A sector number as the progress line shows it: hex and its megabytes
// (`close`, the unit, converted once a scan rather than once a block).
std::string ProgressPlace(const DriveValues& drive, SectorNumber sector, const std::string& close) {
  return SectorHex(drive, sector) + " (" + MegabytesText(sector) + close;
}

// The progress line of one scan. The rest of the line after the place (the
// size and the share done) is written again only when it moves or changes:
// it would cost the scan of a dense drive more than the place itself.
struct ProgressLine {
  std::string close;  // "Мб)"
  std::string total;  // " из " and the last place
  std::size_t placeLength = 0;
  std::uint64_t done = 101;
};

void ShowProgress(Program& program, SectorNumber next, ProgressLine& line) {
  const DriveValues& drive = program.drive;
  const auto done =
      static_cast<std::uint64_t>(static_cast<__int128>(next) * 100 / std::max<SectorNumber>(1, drive.totalSectors));
  std::string text = ProgressPlace(drive, next, line.close);
  if (text.size() != line.placeLength || done != line.done) {
    line.placeLength = text.size();
    line.done = done;
    text += line.total + " " + DecimalText(done) + "%";
  }
  program.console.MoveCursor(2, 24);
  program.console.Write(text);
  // A terminal shows it at a bounded rate; the scan does not wait for it.
  program.console.PresentThrottled();
}

// The loop of the scan, one block (or one run of hole blocks) at a time in
// drive order.
void ScanBlocks(Program& program, const SectorMatcher& matcher, ReadAhead& blocks) {
  ViewerState& viewer = program.viewer;
  const std::string close = "Мб)"_dos;
  ProgressLine progress{close, " из "_dos + ProgressPlace(program.drive, program.drive.totalSectors, close)};
  for (std::int64_t k = 0;; ++k) {
    if (viewer.currentSector >= program.drive.totalSectors - 1) return;
    if (program.console.KeyPressedThrottled()) {
      ReadKeyCode(program);
      return;
    }
    SectorNumber next = viewer.currentSector + 1;
    ScannedBlock block = blocks.Take(k);
    if (block.status != kStatusOk) {
      Bell(program);
      return;
    }
    viewer.modified = false;
    ShowProgress(program, next, progress);
    k += block.blocks - 1;
    // The reader marked the sectors it found a match in; only those go through
    // SectorBuffer, where the search itself decides, as long as the last one
    // stands there when the block ends.
    for (std::uint64_t bits = block.candidates; bits != 0; bits &= bits - 1) {
      const int i = __builtin_ctzll(bits);
      std::memcpy(program.sectorBuffer.data(), block.sectors + i * kSectorSize, kSectorSize);
      if (SearchSector(program, matcher)) {
        viewer.currentSector = next + i;
        return;
      }
    }
    std::memcpy(program.sectorBuffer.data(), block.lastSector, kSectorSize);
    viewer.currentSector += block.count;
  }
}

}  // namespace

BlockRun ScanRun(const Program& program) {
  BlockRun run;
  run.first = program.viewer.currentSector + 1;
  run.end = std::max<std::int64_t>(program.drive.totalSectors, run.first);
  run.blockLength = FullBlockLength(program.drive);
  return run;
}

void ScanDrive(Program& program, const SectorMatcher& matcher) {
  BlockRun run = ScanRun(program);
  ScanDrive(program, matcher, ChooseReadAhead(run, UsableCores()));
}

void ScanDrive(Program& program, const SectorMatcher& matcher, const ReadAheadShape& shape) {
  program.viewer.cursorOffset = 0;
  program.viewer.topOffset = 0;
  {
    ReadAhead blocks(program.disk, matcher, ScanRun(program), shape);
    if (!blocks.Ready()) {
      Bell(program);
      return;
    }
    ScanBlocks(program, matcher, blocks);
  }
  ClearPromptLines(program.console);
  Bell(program);
}

}  // namespace glim2
