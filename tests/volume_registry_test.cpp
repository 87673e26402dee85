// One registry for every kind of volume: a volume remembered again at the
// same first sector replaces only one its sector can also be read as, and
// each kind's lookup sees only its own kinds, the latest first.
#include "editor/volume_registry.h"

#include <gtest/gtest.h>

namespace glim2 {
namespace {

Volume Fat(SectorNumber first, SectorNumber last, VolumeKind kind = kFat1216) {
  DrawnVolume drawn;
  drawn.layout.kind = kind;
  drawn.layout.bootSector = first;
  drawn.lastSector = last;
  return {first, last, drawn};
}

Volume Ext(SectorNumber first, SectorNumber last) {
  ExtVolume ext;
  ext.firstSector = first;
  ext.lastSector = last;
  return {first, last, ext};
}

TEST(VolumeRegistry, ASectorReadAgainReplacesOnlyItsOwnFamily) {
  VolumeRegistry r;
  EXPECT_EQ(VolumeHolding<DrawnVolume>(r, 5), nullptr);
  EXPECT_EQ(LastShown<DrawnVolume>(r), nullptr);
  Remember(r, Fat(0, 99));
  Remember(r, Ext(0, 199));  // a superblock at the same first sector: another family
  Remember(r, Fat(50, 59, kFat32));
  ASSERT_EQ(r.remembered.size(), 3u);
  EXPECT_EQ(VolumeHolding<DrawnVolume>(r, 55)->firstSector, 50) << "the latest that holds the sector";
  EXPECT_EQ(VolumeHolding<DrawnVolume>(r, 60)->firstSector, 0);
  EXPECT_EQ(VolumeHolding<DrawnVolume>(r, 150), nullptr) << "the ext volume is no FAT volume";
  EXPECT_EQ(GeometryHolding<ExtVolume>(r, 55)->lastSector, 199);
  EXPECT_EQ(std::get<DrawnVolume>(LastShown<DrawnVolume>(r)->geometry).layout.kind, kFat32);

  // The boot sector at 0 read as NTFS replaces its FAT reading; the ext volume stays.
  Remember(r, {0, 120, NtfsGeometry{}});
  ASSERT_EQ(r.remembered.size(), 3u);
  EXPECT_TRUE((VolumeHolding<DrawnVolume, NtfsGeometry>(r, 110)->Is<NtfsGeometry>()));
  EXPECT_EQ(VolumeHolding<DrawnVolume>(r, 10), nullptr);
  EXPECT_NE(GeometryHolding<ExtVolume>(r, 10), nullptr);
  EXPECT_EQ(LastShown<DrawnVolume>(r)->firstSector, 50) << "an NTFS reading is the last shown of its own kind";

  Remember(r, Ext(0, 10));
  EXPECT_EQ(r.remembered.size(), 3u) << "a superblock drawn again is remembered once";
  EXPECT_EQ(GeometryHolding<ExtVolume>(r, 100), nullptr);
}

}  // namespace
}  // namespace glim2
