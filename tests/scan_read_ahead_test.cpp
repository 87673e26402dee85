// Reading ahead of the drive scan: what is read past a hit or a key is never
// heard of, the memory stays bounded whatever the drive, and the pool is sized
// by the cores the process may use.
#include "editor/tools/scan_read_ahead.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/posix_disk.h"
#include "editor/sector_transfer.h"
#include "base/encodings.h"
#include "support/harness.h"
#include "support/sample_disk.h"
#include "editor/tools/scan_drive.h"
#include "editor/tools/search_patterns.h"

namespace glim2::test {
namespace {

SectorMatcher MatcherFor(std::string_view typed) {
  PatternTable table;
  BuildPatternTable(UpCaseText(typed), table);
  return CompileMatcher(table);
}

// Does any read of the drive cover the sector?
bool WasRead(const MemoryDisk& disk, std::int64_t sector) {
  for (const DiskAddressPacket& packet : disk.reads) {
    auto first = static_cast<std::int64_t>(packet.startLba);
    if (sector >= first && sector < first + packet.blockCount) return true;
  }
  return false;
}

TEST(ReadAhead, AFailedReadPastTheHitOrTheKeyIsNeverHeardOf) {
  // Blocks of 63 sectors from sector 1: the fourth is 190 to 252, the fifth
  // 253 to 315. Chunks of 1, 2 and then 4 or more blocks put both in the third
  // chunk, so the failing sector 280 is read with the block of the hit or of
  // the key, whatever ends the scan.
  struct Case {
    const char* name;
    std::int64_t hit;  // -1: none
    int keyAfterPolls;
    std::int64_t endSector;
    int bells;
  };
  const Case cases[] = {
      {"hit in the block before", 200, -1, 200, 1},
      {"key before the block", -1, 4, 252, 1},
      {"the scan reaches it", -1, -1, 252, 2},
  };
  const ReadAheadShape shapes[] = {{0, 4, 1}, {2, 4, 3}, {4, 1, 2}, {3, 7, 1}};
  for (const Case& c : cases) {
    for (const ReadAheadShape& shape : shapes) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(shape.workers) + ", blocks per chunk " +
                   std::to_string(shape.blocksPerChunk));
      Harness h(2000);
      std::memset(h.disk.bytes.data(), 0x2E, h.disk.bytes.size());
      if (c.hit >= 0) std::memcpy(h.disk.Sector(c.hit) + 9, "NEEDLE", 6);
      h.disk.failRead.insert(280);
      h.StartUp();
      h.console.keyPressedAfterPolls = c.keyAfterPolls;
      h.console.Press('x');
      h.console.screen.bells = 0;
      h.console.polls = 0;
      ScanDrive(h.program, MatcherFor("needle"), shape);
      EXPECT_EQ(h.program.viewer.currentSector, c.endSector);
      EXPECT_EQ(h.console.screen.bells, c.bells);
      EXPECT_EQ(h.console.keys.empty(), c.keyAfterPolls >= 0);
      EXPECT_EQ(0, std::memcmp(h.program.sectorBuffer.data(), h.disk.Sector(c.endSector), kSectorSize));
      if (shape.blocksPerChunk >= 4) {
        EXPECT_TRUE(WasRead(h.disk, 280)) << "the read ahead never met the error";
      }
    }
  }
}

TEST(ReadAhead, MemoryStaysBoundedWhateverTheDriveAndTheCores) {
  const int blockLengths[] = {1, 5, 17, 63, 64};
  const int cores[] = {1, 2, 3, 4, 8, 15, 64, 1024};
  const std::int64_t lengths[] = {1, 300, 12288, 1 << 20, std::int64_t{1} << 31, std::int64_t{1} << 40};
  for (int blockLength : blockLengths) {
    for (int n : cores) {
      for (std::int64_t length : lengths) {
        SCOPED_TRACE(std::to_string(blockLength) + " sectors a block, " + std::to_string(n) + " cores, " +
                     std::to_string(length) + " sectors");
        ReadAheadShape shape = ChooseReadAhead(BlockRun{7, 7 + length, blockLength}, n);
        EXPECT_LT(ReadAheadBytes(shape, blockLength), std::size_t{8} << 20);
        EXPECT_LE(shape.workers, n);
        EXPECT_GE(shape.chunks, 1);
        EXPECT_GE(shape.blocksPerChunk, 1);
        if (n == 1) {
          EXPECT_EQ(shape.workers, 0);
        }
        // A run that fits in the ring is read block by block, as the plain scan reads.
        if (length <= 300) {
          EXPECT_EQ(shape.workers, 0);
          EXPECT_EQ(shape.blocksPerChunk, 1);
        }
        if (length >= 1 << 20 && n >= 4) {
          EXPECT_GE(shape.workers, 4);
        }
      }
    }
  }
}

TEST(ReadAhead, UsableCoresFollowTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(UsableCores(), CPU_COUNT(&saved));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
  for (std::size_t n = 1; n <= allowed.size(); ++n) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(UsableCores(), static_cast<int>(n));
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

// The whole scan on an image through the POSIX backend, with the shape this
// machine chooses: texts far in are found in drive order, the first one first.
TEST(ReadAhead, AScanOfAnImageFindsTheFirstHitFarIn) {
  const std::int64_t sectors = 60000;  // some 29 MiB: several rings of chunks
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors) * kSectorSize, 0x2E);
  const std::int64_t first = 41234, second = 41235, third = 59999;
  std::memcpy(bytes.data() + first * kSectorSize + 509, "NeeDLE", 6);  // runs over into the next sector
  std::memcpy(bytes.data() + second * kSectorSize + 17, "needle", 6);
  std::memcpy(bytes.data() + third * kSectorSize + 100, "n\0e\0e\0d\0l\0e\0", 12);
  std::string path = TestFolder() + "/read_ahead.img";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  PosixDisk disk(path, true);
  ScriptedConsole console;
  Program program(console, disk);
  ASSERT_TRUE(disk.GetDeviceInfo(program.drive.parameters));
  program.drive.totalSectors = sectors;
  program.drive.sectorsPerTrack = 63;
  ReadSector(program, 0, true);
  const SectorMatcher matcher = MatcherFor("needle");
  struct Step {
    std::int64_t sector;
    int offset;
    std::uint8_t encoding;
  };
  for (Step step : {Step{second, 17, kDos}, Step{third, 100, kUni}, Step{third, 0, kDos}}) {
    ScanDrive(program, matcher);
    EXPECT_EQ(program.viewer.currentSector, step.sector);
    EXPECT_EQ(program.viewer.cursorOffset, step.offset);
    if (step.offset > 0) {
      EXPECT_EQ(program.viewer.encoding, step.encoding);
    }
    EXPECT_EQ(0, std::memcmp(program.sectorBuffer.data(), bytes.data() + step.sector * kSectorSize, kSectorSize));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace glim2::test
