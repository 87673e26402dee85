// The table of what a sector can be: which row wins when several recognise
// one sector, the F9 keys, and where Enter on a partition entry lands.
#include "editor/views/sector_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "editor/views/analyse_step.h"
#include "fs/ext_fields.h"
#include "support/view_screen.h"

namespace glim2::test {
namespace {

enum Mark : unsigned { kGpt = 1, kFile = 2, kIndx = 4, kJump = 8, kSigned = 16, kExt = 32 };

void Mark(std::uint8_t* s, unsigned marks) {
  std::memset(s, 0, kSectorSize);
  if (marks & kGpt) std::memcpy(s, "EFI PART", 8);
  if (marks & kFile) std::memcpy(s, "FILE", 4);
  if (marks & kIndx) std::memcpy(s, "INDX", 4);
  if (marks & kJump) s[0] = 0xEB;
  if (marks & kSigned) s[510] = 0x55, s[511] = 0xAA;
  if (marks & kExt)
    PutFields(s, {{ext::kMagicField, ext::kMagic}, {ext::kLogBlockSize, 0}, {ext::kInodesPerGroup, 64}});
}

TEST(SectorKinds, TheEarlierRowWinsWhenSeveralRecogniseASector) {
  struct Case {
    unsigned marks;
    std::string_view kind;
  };
  const Case cases[] = {
      {kGpt | kSigned | kExt, "GPT header"},
      {kFile | kSigned | kExt, "MFT record"},
      {kIndx | kSigned, "NTFS index record"},
      {kJump | kSigned | kExt, "boot sector"},
      {kSigned | kExt, "partition table"},
      {kExt, "ext superblock"},
      {kJump, ""},
      {0, ""},
  };
  for (const Case& c : cases) {
    Sector s{};
    Mark(s.data(), c.marks);
    const SectorKind* kind = RecognisedKind(s);
    EXPECT_EQ(kind ? kind->name : "", c.kind) << c.marks;
  }
}

TEST(SectorKinds, EveryDigitKeepsItsViewAndFurtherRowsTakeLetters) {
  std::set<char> keys;
  for (const SectorKind& kind : SectorKinds()) {
    EXPECT_NE(kind.view, nullptr) << kind.name;
    if (kind.menuKey == 0) continue;
    EXPECT_TRUE(keys.insert(kind.menuKey).second) << "one key, one row: " << kind.menuKey;
    EXPECT_TRUE((kind.menuKey >= '1' && kind.menuKey <= '9') || (kind.menuKey >= 'a' && kind.menuKey <= 'z'))
        << kind.name;
  }
  const std::pair<char, std::string_view> digits[] = {
      {'1', "partition table"},   {'2', "boot sector"},    {'3', "FAT"},
      {'4', "directory"},         {'5', "GPT header"},     {'6', "MFT record"},
      {'7', "NTFS index record"}, {'8', "ext superblock"}, {'9', "ext inode"}};
  for (auto [key, name] : digits) {
    ASSERT_NE(MenuKind(static_cast<KeyCode>(key)), nullptr) << key;
    EXPECT_EQ(MenuKind(static_cast<KeyCode>(key))->name, name);
  }
  for (KeyCode none : {KeyCode{'0'}, KeyCode{0}, kF9, kEsc}) EXPECT_EQ(MenuKind(none), nullptr) << none;
}

// A partition at sector 10 of a drive of 100: its first sector and its third.
TEST(SectorKinds, EnterOnAPartitionLandsWhereItsFileSystemBegins) {
  struct Case {
    unsigned first, third;
    SectorNumber at;  // the partition's first sector
    SectorNumber lands;
  };
  const Case cases[] = {
      {0, kExt, 10, 12},      // an ext volume: its superblock, two sectors in
      {kFile, kExt, 10, 12},  // stale bytes of an NTFS record do not hide it
      {kIndx, kExt, 10, 12},
      {kIndx | kSigned, kExt, 10, 10},  // yet 55h AAh there is a partition table or a boot sector
      {kSigned, kExt, 10, 10},          // a first sector that asks for a view of its own
      {kJump | kSigned, kExt, 10, 10},
      {kGpt, kExt, 10, 10},
      {kExt, kExt, 10, 10},
      {0, kSigned, 10, 10},  // past the first sector only a superblock counts
      {0, 0, 10, 10},
      {0, kExt, 98, 98},  // the third sector lies past the drive
      {0, kExt, -1, -1},
  };
  for (const Case& c : cases) {
    Harness h{100};
    h.StartUp();
    if (c.at >= 0) {
      Mark(h.disk.Sector(c.at), c.first);
      if (c.at + 2 < 100) Mark(h.disk.Sector(c.at + 2), c.third);
    }
    EXPECT_EQ(WherePartitionBegins(h.program, c.at), c.lands) << c.first << " " << c.third << " at " << c.at;
  }
}

}  // namespace
}  // namespace glim2::test
