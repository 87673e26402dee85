// The decoders of fs/ on their own, for what the views' screens do not show
// directly: where a partition entry's start counts from, which FAT entries
// begin in a sector and which of them need the next one, how much of a GPT
// entry array is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fs/fat_entries.h"
#include "fs/gpt_fields.h"
#include "fs/gpt_table.h"
#include "fs/partition_entry.h"
#include "fs/volume_layout.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

TEST(PartitionTable, TheEntriesOfTheSectorAsStored) {
  Sector s{};
  PutFields(s.data(), {{partition::InEntry(2, partition::kBootFlag), 0x80},
                       {partition::InEntry(2, partition::kStartCylinderSector), 0xC1C2},
                       {partition::InEntry(2, partition::kSystemCode), 0x0F},
                       {partition::InEntry(2, partition::kRelativeStart), 0x12345678},
                       {partition::InEntry(4, partition::kRelativeSize), 0xFFFFFFFF}});
  const PartitionTable t = ReadPartitionTable(s);
  EXPECT_EQ(t[1].bootFlag, 0x80u);
  EXPECT_EQ(t[1].startCylinderSector, 0xC1C2u);
  EXPECT_EQ(t[1].systemCode, 0x0Fu);
  EXPECT_EQ(t[1].relativeStart, 0x12345678u);
  EXPECT_EQ(t[3].relativeSize, 0xFFFFFFFFu);
  EXPECT_EQ(t[0].systemCode, 0u);
}

TEST(PartitionTable, ALinkBetweenExtendedBootRecordsCountsFromTheExtendedPartition) {
  struct Case {
    std::uint32_t code, start;
    SectorNumber table;
    bool wide;
    SectorNumber expected;
  };
  const ExtendedPartition extended{100, 400};
  const Case cases[] = {
      {0x83, 5, 150, false, 155},   // a logical drive's own entry: from its record
      {0x05, 50, 150, false, 150},  // the link to the next record: from the extended partition
      {0x0F, 50, 150, false, 150},
      {0x85, 50, 150, false, 150},
      {0x05, 100, 0, false, 100},  // the extended partition entered from outside it
      {0x06, 50, 499, false, 549},
      {0x05, 50, 500, false, 550},         // a record past the extended partition's end is outside it
      {0x83, 0xFFFFFFFF, 100, false, 99},  // below 2^31 sectors the sum wraps in 32 bits
      {0x83, 0xFFFFFFFF, 100, true, 100 + 0xFFFFFFFFll},
  };
  for (const Case& c : cases) {
    PartitionEntry e;
    e.systemCode = c.code;
    e.relativeStart = c.start;
    EXPECT_EQ(PartitionStart(e, c.table, extended, c.wide), c.expected) << std::hex << c.code << " " << c.table;
  }
}

// FAT12: 3 sectors a copy from sector 1; entries straddle at the ends of the
// first two sectors of each copy.
TEST(FatSectorRows, WhichEntriesBeginInASectorAndWhichNeedTheNextOne) {
  VolumeLayout fat12 = {kFat1216, 0, 1, 5, 7, 1};
  fat12.fat12 = true;
  fat12.fatSectors = 3;
  VolumeLayout fat16 = fat12;
  fat16.fat12 = false;
  VolumeLayout fat32 = fat16;
  fat32.kind = kFat32;
  struct Case {
    const VolumeLayout* layout;
    std::int64_t sector;
    std::size_t bytes;
    std::uint64_t first;
    std::uint32_t count;
    bool lastRead;
  };
  const Case cases[] = {
      {&fat12, 1, 1024, 0, 342, true},    // entry 341 begins at byte 511
      {&fat12, 1, 512, 0, 342, false},    // ... and ends in the next sector
      {&fat12, 2, 512, 342, 341, false},  // entry 682 begins at byte 511 of the sector
      {&fat12, 3, 512, 683, 341, true},   // entry 1023 ends on the sector's last byte
      {&fat12, 4, 512, 0, 342, false},    // the second copy counts from its own start
      {&fat16, 2, 512, 256, 256, true},  {&fat32, 3, 512, 256, 128, true},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.bytes, 0x11);
    FatSectorRows rows = FatSectorRowsOf(*c.layout, c.sector, bytes);
    EXPECT_EQ(rows.entries.first, c.first) << c.sector;
    ASSERT_EQ(rows.values.size(), c.count) << c.sector;
    EXPECT_EQ(rows.values.back().has_value(), c.lastRead) << c.sector;
    EXPECT_TRUE(std::all_of(rows.values.begin(), rows.values.end() - 1, [](auto v) { return v.has_value(); }));
  }
  // Entry 341 (odd) takes the high 4 bits of byte 511 and all of the next sector's byte 0.
  std::vector<std::uint8_t> two(1024);
  two[511] = 0xAB;
  two[512] = 0xCD;
  EXPECT_EQ(FatSectorRowsOf(fat12, 1, two).values.back(), 0xCDAu);
}

TEST(GptArray, TheSectorsReadAreWhatTheHeaderAsksForWithinTheDriveAndTheBound) {
  struct Case {
    std::uint32_t count, size;
    std::uint64_t arrayLba;
    SectorNumber total;
    std::uint64_t sectors;
  };
  const Case cases[] = {
      {4, 128, 2, 100, 1},
      {128, 128, 2, 100, 32},
      {128, 128, 90, 100, 10},
      {128, 128, 200, 100, 0},
      {65536, 128, 2, SectorNumber{1} << 40, kMaxGptArraySectors},
      {1, 1024 * 1024, 2, 5000, 2048},
      {4, 100, 2, 100, 0},  // an entry size the format does not know
      {4, 96, 2, 100, 0},
      {0, 128, 2, 100, 0},
  };
  for (const Case& c : cases) {
    Sector header{};
    PutFields(header.data(), {{gpt::kEntryCount, c.count},
                              {gpt::kEntrySize, c.size},
                              {{gpt::kArrayLba.offset, 4}, static_cast<std::uint32_t>(c.arrayLba)}});
    EXPECT_EQ(GptArraySectors(DecodeGptHeader(header), c.total), c.sectors) << c.count << " x " << c.size;
  }
}

TEST(GptArray, AHeaderShortOfASectorReadsAs00hPastItsEnd) {
  const std::uint8_t start[] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T', 0, 0, 1, 0, 92};
  const GptTable t = DecodeGptHeader(start);
  EXPECT_EQ(t.revision, 0x00010000u);
  EXPECT_EQ(t.headerSize, 92u);
  EXPECT_EQ(t.headerCheck, CrcCheck::kDiffers);  // over the 92 bytes, the missing ones as 00h
  EXPECT_EQ(t.entrySize, 0u);
  EXPECT_EQ(t.problems.size(), 0u);
}

}  // namespace
}  // namespace glim2::test
