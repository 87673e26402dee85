// A drive's map read ahead in large spans, for a pass that moves forward
// through the drive: where the next sector that may hold data lies. A span the
// drive does not answer for is taken as data. Over a long hole the spans grow,
// so that a map that costs a round trip an answer is soon past it.
#pragma once
#include <deque>

#include "disk/disk_services.h"

namespace glim2 {

class DataMapAhead {
 public:
  // The map of [first, end) is asked for, from first on, when needed.
  DataMapAhead(DiskServices& disk, SectorNumber first, SectorNumber end);

  // The first sector from `from` that may hold data, or limit when none lies
  // before it. `from` must not go back between calls.
  SectorNumber FirstDataFrom(SectorNumber from, SectorNumber limit);

 private:
  DiskServices& disk_;
  SectorNumber end_;
  std::deque<SectorRange> data_;  // ahead, up to reach_
  SectorNumber reach_;
  SectorNumber span_;  // of the next question
};

}  // namespace glim2
