/*
 * Drives a Program over a scripted console and an in-memory disk, and compares the disk with a
 * copy taken earlier. StartUp comes before Run, while RunWhole does both itself; a script that
 * runs out surfaces as an exception and becomes a return value.
 */
#include "support/harness.h"

#include "editor/main_loop.h"
#include "editor/startup.h"

namespace glim2::test {

Harness::Harness(std::int64_t sectors, std::uint32_t sectorsPerTrack)
    : disk(sectors, sectorsPerTrack), program(console, disk) {}

Harness::Harness(const MakeLayer& makeLayer, std::int64_t sectors)
    : disk(sectors), layer(makeLayer(disk)), program(console, *layer) {}

void Harness::FillDistinct() {
  for (std::int64_t s = 0; s < disk.Sectors(); ++s)
    for (int i = 0; i < kSectorSize; ++i)
      disk.Sector(s)[i] = static_cast<std::uint8_t>(s * 7 + i);
  Remember();
}

void Harness::StartUp() {
  // A copy already taken, as by LoadImage, is kept.
  if (original.empty()) Remember();
  StartDrive(program, out);
  console.ClearScreen();
}

bool Harness::Run() {
  try {
    MainLoop(program);
    return true;
  } catch (const ScriptExhausted&) {
    return false;
  }
}

int Harness::RunWhole() {
  if (original.empty()) Remember();
  try {
    return RunProgram(program, out, ScreenSession{});
  } catch (const ScriptExhausted&) {
    return -1;
  }
}

std::vector<std::int64_t> Harness::ChangedSectors() const {
  std::vector<std::int64_t> changed;
  for (std::int64_t s = 0; s < disk.Sectors(); ++s) {
    auto begin = static_cast<std::size_t>(s * kSectorSize);
    if (!std::equal(disk.bytes.begin() + begin, disk.bytes.begin() + begin + kSectorSize,
                    original.begin() + begin))
      changed.push_back(s);
  }
  return changed;
}

}  // namespace glim2::test
