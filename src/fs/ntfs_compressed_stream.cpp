#include "fs/ntfs_compressed_stream.h"

#include <algorithm>
#include <vector>

#include "base/sector.h"
#include "fs/lznt1.h"

namespace glim2 {
namespace {

// The attribute header's byte that gives the unit as a power of two clusters.
constexpr std::size_t kCompressionUnitOffset = 0x22;
// Units larger than this (1 MiB) are not read: the format writes 64 KiB ones.
constexpr std::uint64_t kMaxUnitBytes = 1u << 20;

class CompressedExtents : public ExtentSource {
 public:
  CompressedExtents(DiskServices& disk, const NtfsPlace& place, const NtfsAttribute& a, std::uint32_t unitClusters)
      : disk_(disk),
        place_(place),
        runs_(a.runs.runs),
        negativeLcn_(a.runs.negativeLcn),
        size_(a.dataSize),
        written_(std::min(a.initializedSize, a.dataSize)),
        unitClusters_(unitClusters),
        unitBytes_(std::uint64_t{unitClusters} * place.geometry.clusterBytes),
        out_(unitBytes_) {}

  bool Next(FileExtent& extent) override {
    if (at_ >= size_ || stop_ != ExtentStop::kNone) return false;
    const std::uint64_t bytes = std::min(unitBytes_, size_ - at_);
    if (at_ >= written_) return Give(extent, {FileExtent::kZeros, 0, size_ - at_});
    std::vector<SectorNumber> sectors;
    bool hole = false;
    if (!UnitSectors(at_ / place_.geometry.clusterBytes, sectors, hole)) return false;
    if (sectors.empty()) return Give(extent, {FileExtent::kZeros, 0, bytes});
    stored_.assign(sectors.size() * kSectorSize, 0);
    if (!ReadDriveSectors(disk_, sectors, stored_)) return Stop(ExtentStop::kUnitUnreadable);
    if (!hole) {
      // Clusters only: the unit as it stands.
      std::copy_n(stored_.begin(), std::min<std::uint64_t>(stored_.size(), bytes), out_.begin());
      std::fill(out_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(stored_.size(), bytes)), out_.end(),
                std::uint8_t{0});
    } else if (!Lznt1Decompress(stored_, out_)) {
      return Stop(ExtentStop::kUnitNotDecompressed);
    }
    const std::uint64_t data = std::min(bytes, written_ - at_);
    std::fill(out_.begin() + static_cast<std::ptrdiff_t>(data), out_.end(), std::uint8_t{0});
    return Give(extent, {FileExtent::kBytes, 0, bytes, std::span<const std::uint8_t>(out_).first(bytes)});
  }
  std::uint64_t Size() const override { return size_; }
  ExtentStop Stop() const override { return stop_; }

 private:
  bool Give(FileExtent& extent, const FileExtent& e) {
    extent = e;
    at_ += e.bytes;
    return true;
  }
  bool Stop(ExtentStop why) {
    stop_ = why;
    return false;
  }

  // The drive sectors of the unit from VCN `first` in VCN order; `hole`: the
  // unit holds a sparse cluster (or its runs end inside it past its clusters).
  bool UnitSectors(std::uint64_t first, std::vector<SectorNumber>& sectors, bool& hole) {
    const std::uint64_t perCluster = place_.geometry.DriveSectorsPerCluster();
    for (std::uint64_t vcn = first; vcn < first + unitClusters_; ++vcn) {
      const NtfsRun* run = RunOf(vcn);
      if (!run) {
        // The runs may stop short in the last unit, past the stream's data.
        if (vcn * place_.geometry.clusterBytes < size_) {
          if (sectors.empty()) return Stop(negativeLcn_ ? ExtentStop::kRunNegativeLcn : ExtentStop::kRunsEnd);
        }
        hole = true;
        continue;
      }
      if (run->sparse) {
        hole = true;
        continue;
      }
      if (hole) return Stop(ExtentStop::kUnitNotDecompressed);  // clusters after a hole: no unit of the format
      const std::uint64_t lcn = static_cast<std::uint64_t>(run->lcn) + (vcn - static_cast<std::uint64_t>(run->vcn));
      std::optional<SectorNumber> at = NtfsClusterSector(place_, lcn);
      if (run->outside || !at || *at + static_cast<SectorNumber>(perCluster) > place_.totalSectors)
        return Stop(ExtentStop::kRunOutsideVolume);
      for (std::uint64_t i = 0; i < perCluster; ++i) sectors.push_back(*at + static_cast<SectorNumber>(i));
    }
    return true;
  }
  // The runs are looked through from the one that held the last VCN asked.
  const NtfsRun* RunOf(std::uint64_t vcn) {
    for (std::size_t n = 0; n < runs_.size(); ++n) {
      const std::size_t i = (hint_ + n) % runs_.size();
      const NtfsRun& run = runs_[i];
      if (run.vcn >= 0 && vcn >= static_cast<std::uint64_t>(run.vcn) &&
          vcn - static_cast<std::uint64_t>(run.vcn) < run.length) {
        hint_ = i;
        return &run;
      }
    }
    return nullptr;
  }

  DiskServices& disk_;
  const NtfsPlace place_;
  const std::vector<NtfsRun> runs_;
  const bool negativeLcn_;
  const std::uint64_t size_, written_;
  const std::uint32_t unitClusters_;
  const std::uint64_t unitBytes_;
  std::vector<std::uint8_t> stored_, out_;
  std::uint64_t at_ = 0;
  std::size_t hint_ = 0;
  ExtentStop stop_ = ExtentStop::kNone;
};

}  // namespace

std::uint32_t NtfsCompressionUnitClusters(std::span<const std::uint8_t> record, const NtfsAttribute& a,
                                          std::uint64_t clusterBytes) {
  const std::size_t at = std::size_t{a.offset} + kCompressionUnitOffset;
  if (!a.nonResident || at >= record.size() || clusterBytes == 0) return 0;
  const unsigned power = record[at];
  if (power == 0 || power > 16 || (clusterBytes << power) > kMaxUnitBytes) return 0;
  return 1u << power;
}

std::unique_ptr<ExtentSource> NtfsCompressedExtents(DiskServices& disk, const NtfsPlace& place, const NtfsAttribute& a,
                                                    std::uint32_t unitClusters) {
  return std::make_unique<CompressedExtents>(disk, place, a, unitClusters);
}

}  // namespace glim2
