/*
 * Moves sectors between a memory drive and a program's buffer, then checks the returned status and
 * what the program remembers. ReadSector with true makes a sector current and records it in a ring
 * of history slots, HistoryBack walks that ring backwards, and WriteSector sends the buffer to a
 * sector without changing either. Tests that call StartUp begin with sector 0 in slot 1, so their
 * first recorded read lands in slot 2.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "editor/sector_transfer.h"
#include "support/harness.h"

namespace glim2::test {
namespace {

TEST(SectorTransfer, ReadsTheLastSectorAndRefusesBeyondAndBelow) {
  Harness h(10);
  h.FillDistinct();
  h.StartUp();
  EXPECT_EQ(ReadSector(h.program, 9, true), 0);
  EXPECT_EQ(h.program.sectorBuffer[0], h.disk.Sector(9)[0]);
  EXPECT_EQ(h.program.history.index, 2);
  // On a drive of ten sectors, 10 is the first number past the end; the two negative ones check
  // the lower bound, down to the smallest 32-bit value.
  for (std::int32_t refused : {10, -1, INT32_MIN}) {
    // Set again on each pass, so that a refusal which cleared the flag would show.
    h.program.viewer.modified = true;
    EXPECT_EQ(ReadSector(h.program, refused, true), kStatusRefused) << refused;
    EXPECT_EQ(WriteSector(h.program, refused), kStatusRefused) << refused;
    EXPECT_EQ(h.program.viewer.currentSector, 9);
    EXPECT_EQ(h.program.history.index, 2);
    EXPECT_TRUE(h.program.viewer.modified);
  }
  EXPECT_TRUE(h.disk.writes.empty());
}

TEST(SectorTransfer, AFailedReadMakesTheSectorCurrentWithoutTheOldBytesOrEdits) {
  Harness h(10);
  h.FillDistinct();
  h.StartUp();
  h.disk.failRead.insert(4);
  h.program.sectorBuffer[0] ^= 0xFF;  // an unsaved edit of sector 0
  h.program.viewer.modified = true;
  EXPECT_NE(ReadSector(h.program, 4, true), 0);
  EXPECT_EQ(h.program.viewer.currentSector, 4);
  EXPECT_EQ(h.program.history.entries[h.program.history.index], 4);
  // Neither sector 0's bytes nor its edit can now be written onto sector 4.
  EXPECT_FALSE(h.program.viewer.modified);
  EXPECT_EQ(h.program.sectorBuffer, Sector{});
}

TEST(SectorTransfer, RecordingWrapsAfterSlot16AndStepsBackEndAtSlot1) {
  Harness h(40);
  h.StartUp();  // sector 0 in slot 1
  // Reads 1 to 15 take slots 2 to 16; the sixteenth wraps to slot 1 and replaces sector 0 there.
  for (int s = 1; s <= 16; ++s) ReadSector(h.program, s, true);
  EXPECT_EQ(h.program.history.index, 1);
  EXPECT_EQ(h.program.history.entries[1], 16);
  EXPECT_EQ(HistoryBack(h.program), kStatusRefused);  // index 1: nothing happens
  EXPECT_EQ(h.program.viewer.currentSector, 16);
}

TEST(SectorTransfer, HistoryWalk) {
  Harness h(200);
  h.StartUp();
  ReadSector(h.program, 100, true);
  ReadSector(h.program, 101, true);
  const auto& history = h.program.history;
  EXPECT_EQ(history.index, 3);
  EXPECT_EQ(HistoryBack(h.program), 0);
  // A step back wipes the slot it leaves with -1 and reads the sector of the slot below without
  // recording it again, so the index falls from 3 to 2.
  EXPECT_EQ(history.entries[3], -1);
  EXPECT_EQ(h.program.viewer.currentSector, 100);
  EXPECT_EQ(history.index, 2);
  EXPECT_EQ(HistoryBack(h.program), 0);
  EXPECT_EQ(history.entries[2], -1);
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  EXPECT_EQ(HistoryBack(h.program), kStatusRefused);
  EXPECT_EQ(history.index, 1);
}

TEST(SectorTransfer, WriteChangesNoStateAndFailuresAreStatuses) {
  Harness h(10);
  h.FillDistinct();
  h.StartUp();
  h.program.sectorBuffer.fill(0xAB);
  h.program.viewer.modified = true;
  EXPECT_EQ(WriteSector(h.program, 3), 0);
  EXPECT_TRUE(h.program.viewer.modified);
  EXPECT_EQ(h.program.viewer.currentSector, 0);
  h.disk.failWrite.insert(5);
  EXPECT_NE(WriteSector(h.program, 5), 0);
  // The failed write to sector 5 must leave the drive as it was, so only sector 3 differs.
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{3});
}

// No start-up step aims the packet: a program can read and write from the
// moment it is made, and two programs never share a buffer.
TEST(SectorTransfer, AFreshProgramMovesSectorsThroughItsOwnBuffer) {
  static_assert(!std::is_copy_constructible_v<Program> && !std::is_move_constructible_v<Program>,
                "the packet points into the program");
  Harness h(10);
  h.FillDistinct();
  Program other(h.console, h.disk);
  for (Program* program : {&h.program, &other}) {
    // The count that bounds sector numbers is set by hand, as no start-up step runs here.
    program->drive.totalSectors = 10;
    ASSERT_EQ(ReadSector(*program, 7, true), 0);
    EXPECT_EQ(h.disk.reads.back().packetSize, 16);
    EXPECT_EQ(h.disk.reads.back().blockCount, 1);
    EXPECT_EQ(std::memcmp(program->sectorBuffer.data(), h.disk.Sector(7), kSectorSize), 0);
  }
  other.sectorBuffer.fill(0x5A);
  EXPECT_EQ(WriteSector(other, 2), 0);
  EXPECT_EQ(h.disk.Sector(2)[0], 0x5A);
  // Filling and writing the second program's buffer must leave the first one's copy of sector 7
  // alone.
  EXPECT_EQ(std::memcmp(h.program.sectorBuffer.data(), h.disk.Sector(7), kSectorSize), 0);
  EXPECT_EQ(h.ChangedSectors(), std::vector<std::int64_t>{2});
}

}  // namespace
}  // namespace glim2::test
