// Reading ahead of the drive scan: what is read past a hit or a key is never
// heard of, the memory stays bounded whatever the drive, and the pool is sized
// by the cores the process may use. Over drives that say where their holes
// are, what the map calls a hole is zeros, passed over without a read when no
// pattern can match in zeros and read like data when one can; the end of the
// scan is what a reading of every sector would give.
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
#include "support/fs_images.h"
#include "support/harness.h"
#include "support/image_program.h"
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
  const ReadAheadShape shapes[] = {{0, 4, 1}, {2, 4, 3}, {4, 1, 2}, {3, 7, 1}, {1, 4, 3, true}};
  for (const Case& c : cases) {
    for (const ReadAheadShape& shape : shapes) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(shape.workers) + ", blocks per chunk " +
                   std::to_string(shape.blocksPerChunk) + (shape.scanReads ? ", the scan reads too" : ""));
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
        // On two cores one reader, and the scan reads beside it.
        if (length >= 1 << 20 && n == 2) {
          EXPECT_EQ(shape.workers, 1);
          EXPECT_TRUE(shape.scanReads);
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

bool InData(const std::vector<SectorRange>& data, SectorNumber sector) {
  for (const SectorRange& range : data)
    if (sector >= range.first && sector < range.end) return true;
  return false;
}

TEST(ScanOverHoles, ATableOfMapsAgainstWhatReadingEverySectorGives) {
  // 3000 sectors in blocks of 63 from sector 1: 694..756 and 883..945 hold
  // data and hole both, the two blocks between them hole alone. A block
  // that holds data is read whole.
  struct Case {
    const char* name;
    std::vector<SectorRange> data;
    const char* typed;
    std::int64_t needle;   // -1: none
    std::int64_t failing;  // a sector that fails to read, -1: none
    std::int64_t endSector;
    int bells;
  };
  const Case cases[] = {
      {"hole at the start", {{1500, 3000}}, "needle", 2000, 1200, 2000, 1},
      {"hole at the end", {{0, 1000}}, "needle", -1, 2500, 2999, 1},
      {"hole inside a request", {{0, 700}, {900, 3000}}, "needle", 2500, 800, 2500, 1},
      {"hole inside a block", {{0, 700}, {730, 3000}}, "needle", 2500, -1, 2500, 1},
      {"holes starting and ending inside blocks", {{100, 130}, {1000, 1001}, {2999, 3000}}, "needle", 2999, 1500,
       2999, 1},
      {"the whole drive", {}, "needle", -1, 1777, 2999, 1},
      {"a needle in the data after a failing data sector", {{0, 700}, {730, 3000}}, "needle", 2500, 1000, 945, 2},
      // A byte list of zeros matches in a hole: every sector is read.
      {"a pattern that matches zeros", {{1500, 3000}}, "!0", -1, -1, 1, 1},
      {"a pattern that matches zeros, a failing hole sector", {{1500, 3000}}, "!0 0|needle", -1, 1, 0, 2},
      {"zeros alongside a needle", {{1500, 3000}}, "needle|!0", 2000, 1200, 1, 1},
  };
  const ReadAheadShape shapes[] = {{0, 1, 1}, {0, 8, 1}, {2, 4, 3}, {3, 7, 2}, {4, 8, 10}, {1, 4, 4, true}, {2, 1, 3, true}};
  for (const Case& c : cases) {
    for (const ReadAheadShape& shape : shapes) {
      for (SectorNumber answer : {SectorNumber{0}, SectorNumber{100}}) {
        SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(shape.workers) + ", blocks per chunk " +
                     std::to_string(shape.blocksPerChunk) + (shape.scanReads ? ", the scan reads too" : "") + ", map answers of " + std::to_string(answer));
        Harness h(3000);
        std::memset(h.disk.bytes.data(), 0x2E, h.disk.bytes.size());
        // What the drive calls a hole reads back as zeros.
        for (std::int64_t s = 0; s < 3000; ++s)
          if (!InData(c.data, s)) std::memset(h.disk.Sector(s), 0, kSectorSize);
        if (c.needle >= 0) std::memcpy(h.disk.Sector(c.needle) + 9, "NEEDLE", 6);
        h.StartUp();
        h.disk.dataMap = c.data;
        h.disk.mapAnswerSectors = answer;
        if (c.failing >= 0) h.disk.failRead.insert(c.failing);
        h.disk.reads.clear();
        h.console.screen.bells = 0;
        ScanDrive(h.program, MatcherFor(c.typed), shape);
        EXPECT_EQ(h.program.viewer.currentSector, c.endSector);
        EXPECT_EQ(h.console.screen.bells, c.bells);
        EXPECT_EQ(0, std::memcmp(h.program.sectorBuffer.data(), h.disk.Sector(c.endSector), kSectorSize));
        if (std::string(c.typed) == "needle") {
          // Every sector read lies in a block that holds data.
          for (const DiskAddressPacket& packet : h.disk.reads)
            for (int i = 0; i < packet.blockCount; ++i) {
              std::int64_t block = (static_cast<std::int64_t>(packet.startLba) + i - 1) / 63;
              bool holds = false;
              for (std::int64_t s = 1 + block * 63; s < std::min<std::int64_t>(3000, 1 + (block + 1) * 63); ++s)
                holds = holds || InData(c.data, s);
              ASSERT_TRUE(holds) << "sector " << packet.startLba + static_cast<std::uint64_t>(i) << " was read";
            }
        }
      }
    }
  }
}

// The progress line says how far the scan has come and of how much.
TEST(ScanOverHoles, TheProgressLineNamesTheTotalAndThePercentage) {
  Harness h(3000);
  h.StartUp();
  h.disk.dataMap = std::vector<SectorRange>{{0, 100}};
  h.console.keyPressedAfterPolls = 2;
  h.console.Press('x');
  ScanDrive(h.program, MatcherFor("needle"), ReadAheadShape{0, 1, 1});
  // Block 1 to 63, then 64 to 126 (63 sectors of it are hole, one data).
  EXPECT_EQ(h.program.viewer.currentSector, 126);
  std::string row = h.console.seen.back().RowUtf8(24);
  EXPECT_EQ(row.erase(row.find_last_not_of(' ') + 1), " 00000040 (      0.03Мб) из 00000BB8 (      1.50Мб) 2%");
}

// A key is taken between steps however long the hole: each step passes over
// a bounded stretch. A sparse file of 3 TiB with a needle in its last sector.
TEST(ScanOverHoles, AKeyStopsTheScanInTheMiddleOfALongHole) {
  TempDir dir;
  const std::string image = dir.File("sparse.img");
  const std::int64_t sectors = std::int64_t{3} << 31;  // 3 TiB
  dir.Must("truncate -s 3T sparse.img");
  dir.Must("printf NEEDLE | dd of=sparse.img bs=512 seek=" + std::to_string(sectors - 1) +
           " conv=notrunc status=none");
  ImageProgram run(image);
  Program& program = run.program;
  ScriptedConsole& console = run.console;
  ASSERT_EQ(program.drive.totalSectors, sectors);
  const SectorMatcher matcher = MatcherFor("needle");
  for (int polls : {1, 3, 40}) {
    SCOPED_TRACE(std::to_string(polls) + " key tests before the key");
    ReadSector(program, 0, true);
    console.keyPressedAfterPolls = polls;
    console.polls = 0;
    console.Press('x');
    ScanDrive(program, matcher);
    EXPECT_TRUE(console.keys.empty());
    EXPECT_GT(program.viewer.currentSector, 0);
    EXPECT_LE(program.viewer.currentSector, std::int64_t{polls} << 27);  // steps of at most 64 GiB
    EXPECT_EQ(program.sectorBuffer, Sector{});
  }
  // Without a key it passes over all of it to the needle.
  ReadSector(program, 0, true);
  console.keyPressedAfterPolls = -1;
  ScanDrive(program, matcher);
  EXPECT_EQ(program.viewer.currentSector, sectors - 1);
  EXPECT_EQ(program.viewer.cursorOffset, 0);
  EXPECT_EQ(program.viewer.editMode, kCharEditing);
}

}  // namespace
}  // namespace glim2::test
