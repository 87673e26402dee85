#include "disk/data_map_ahead.h"

#include <algorithm>

namespace glim2 {

namespace {

// 2 GiB an answer: one costs about what a request of data does, so a pass
// over dense data never waits for the map.
constexpr SectorNumber kMapSpan = SectorNumber{1} << 22;
// An answer without data doubles the next span, up to 512 GiB: a server
// answers a request of the map in about the time of a round trip, so many
// go at once where a drive is mostly holes.
constexpr SectorNumber kLongestSpan = kMapSpan << 8;

}  // namespace

DataMapAhead::DataMapAhead(DiskServices& disk, SectorNumber first, SectorNumber end)
    : disk_(disk), end_(end), reach_(first), span_(kMapSpan) {}

SectorNumber DataMapAhead::FirstDataFrom(SectorNumber from, SectorNumber limit) {
  for (;;) {
    while (!data_.empty() && data_.front().end <= from) data_.pop_front();
    if (!data_.empty()) return std::min(std::max(data_.front().first, from), limit);
    if (reach_ >= limit || reach_ >= end_) return limit;
    const SectorNumber span = std::min(span_, end_ - reach_);
    DataMap answer = disk_.MapData(reach_, span);
    // An answer that does not move on is no answer: that span is data.
    if (answer.reach <= reach_) answer = {reach_ + span, {{reach_, reach_ + span}}};
    span_ = answer.data.empty() ? std::min(2 * span_, kLongestSpan) : kMapSpan;
    for (const SectorRange& range : answer.data)
      if (range.first < range.end) data_.push_back(range);
    reach_ = answer.reach;
  }
}

}  // namespace glim2
