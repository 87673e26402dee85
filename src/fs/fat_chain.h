// Following FAT chains on the drive: the entries of the first FAT read a
// window of sectors at a time, one step of a chain with what stops it, and a
// survey of a chain before it is copied (how far it goes, where it loops)
// that keeps no list of the clusters passed, whatever the chain's length.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "base/sector_number.h"
#include "disk/disk_services.h"
#include "fs/file_extents.h"
#include "fs/volume_layout.h"

namespace glim2 {

class FatReader {
 public:
  FatReader(DiskServices& disk, SectorNumber driveSectors, const VolumeLayout& layout);
  // The entry of `cluster` in the first FAT; none when its sectors cannot be read.
  std::optional<std::uint32_t> Entry(std::uint32_t cluster);
  const VolumeLayout& Layout() const { return layout_; }

 private:
  DiskServices& disk_;
  SectorNumber driveSectors_;
  VolumeLayout layout_;
  std::vector<std::uint8_t> window_;
  std::int64_t windowFirst_ = -1;  // sectors from the FAT's start; -1 none read
  std::int64_t windowSectors_ = 0;
};

// The last data cluster of the volume, or none when the layout knows no count.
std::optional<std::uint32_t> LastCluster(const VolumeLayout& layout);
// What keeps `cluster` from being one of the volume's data clusters.
ExtentStop ClusterStop(const VolumeLayout& layout, std::uint32_t cluster);

struct ChainStep {
  std::uint32_t next = 0;
  ExtentStop stop = ExtentStop::kNone;  // kChainEnds at the end mark
};
// The cluster after `cluster` in its chain, or why there is none.
ChainStep NextInChain(FatReader& fat, std::uint32_t cluster);

// The cluster whose entry leads to `cluster`, looked for among the first
// `limit` clusters (the one before it first, as most chains run on): none
// when no entry there does.
std::optional<std::uint32_t> PreviousInChain(FatReader& fat, std::uint32_t cluster, std::uint64_t limit);

struct ChainSurvey {
  std::uint64_t clusters = 0;           // clusters of the chain that may be copied
  ExtentStop stop = ExtentStop::kNone;  // why it holds no more (kNone: `limit` reached)
};
// The chain from `first`, looked at up to `limit` clusters. A chain that
// comes back to a cluster it passed stops before it, as kLoop: found by
// Brent's cycle search, which keeps two clusters rather than every one.
ChainSurvey SurveyChain(FatReader& fat, std::uint32_t first, std::uint64_t limit);

}  // namespace glim2
