#include "fs/cluster_file.h"

#include <algorithm>
#include <optional>

#include "fs/exfat_bitmap.h"
#include "fs/fat_chain.h"
#include "fs/fat_entries.h"

namespace glim2 {
namespace {

// Beyond any FAT32 volume: the bound of a folder's chain when the layout knows no cluster count.
constexpr std::uint64_t kUnknownClusterBound = std::uint64_t{1} << 28;

class ClusterExtents : public ExtentSource {
 public:
  ClusterExtents(DiskServices& disk, SectorNumber driveSectors, const DrawnVolume& volume, const ClusterFile& file)
      : fat_(disk, driveSectors, volume.layout),
        layout_(volume.layout),
        clusterBytes_(std::uint64_t{volume.layout.sectorsPerCluster} * kSectorSize),
        contiguous_(file.deleted || file.noFatChain),
        deleted_(file.deleted),
        next_(file.firstCluster) {
    if (deleted_ && layout_.kind == kExFat) bitmap_.emplace(disk, driveSectors, volume);
    std::uint64_t clusters = 0;
    if (file.folder && !contiguous_) {
      ChainSurvey survey =
          SurveyChain(fat_, file.firstCluster, layout_.clusterCount ? layout_.clusterCount : kUnknownClusterBound);
      // A folder ends where its chain does.
      if (survey.stop == ExtentStop::kChainEnds) survey.stop = ExtentStop::kNone;
      size_ = dataBytes_ = dataLeft_ = survey.clusters * clusterBytes_;
      clustersLeft_ = survey.clusters;
      stopAfter_ = survey.stop;
      return;
    }
    // A deleted folder keeps no size: its first cluster holds its first entries.
    size_ = file.folder ? clusterBytes_ : file.size;
    dataBytes_ = dataLeft_ = std::min(size_, file.validSize);
    zerosLeft_ = size_ - dataLeft_;
    if (clusterBytes_ == 0) {
      stopAfter_ = dataLeft_ ? ExtentStop::kOutsideVolume : ExtentStop::kNone;
      return;
    }
    clusters = (dataLeft_ + clusterBytes_ - 1) / clusterBytes_;
    if (clusters == 0) return;
    if (!contiguous_) {
      ChainSurvey survey = SurveyChain(fat_, file.firstCluster, clusters);
      clustersLeft_ = survey.clusters;
      stopAfter_ = survey.stop;
      return;
    }
    if (ExtentStop stop = ClusterStop(layout_, next_); stop != ExtentStop::kNone) {
      stopAfter_ = stop;
      return;
    }
    clustersLeft_ = clusters;
    if (std::optional<std::uint32_t> last = LastCluster(layout_); last && clusters > *last - next_ + 1) {
      clustersLeft_ = *last - next_ + 1;
      stopAfter_ = ExtentStop::kOutsideVolume;
    }
  }

  bool Next(FileExtent& extent) override {
    if (clustersLeft_ > 0) {
      const std::uint32_t start = next_;
      std::uint64_t count = contiguous_ ? clustersLeft_ : TakeRun();
      clustersLeft_ -= count;
      if (deleted_) NoteOthers(start, count);
      extent = {FileExtent::kSectors, ClusterFirstSector(layout_, start),
                std::min(count * clusterBytes_, dataLeft_)};
      dataLeft_ -= extent.bytes;
      return true;
    }
    if (dataLeft_ > 0) {
      stop_ = stopAfter_;
      return false;
    }
    if (zerosLeft_ > 0) {
      extent = {FileExtent::kZeros, 0, zerosLeft_};
      zerosLeft_ = 0;
      return true;
    }
    return false;
  }
  std::uint64_t Size() const override { return size_; }
  std::uint64_t DataBytes() const override { return dataBytes_; }
  ExtentStop Stop() const override { return stop_; }
  bool Contiguous() const override { return deleted_; }
  bool TakenByOthers() const override { return takenByOthers_; }

 private:
  // The clusters from next_ that follow one another along the chain; next_
  // moves on to the cluster after them.
  std::uint64_t TakeRun() {
    std::uint64_t count = 1;
    for (; count < clustersLeft_; ++count) {
      ChainStep step = NextInChain(fat_, next_);
      // The survey passed this chain: a step that fails now read otherwise.
      if (step.stop != ExtentStop::kNone) {
        stopAfter_ = step.stop;
        clustersLeft_ = count;
        break;
      }
      bool follows = step.next == next_ + 1;
      next_ = step.next;
      if (!follows) return count;
    }
    return count;
  }

  // A deleted file's clusters that the FAT (exFAT: the bitmap) gives to a file now.
  void NoteOthers(std::uint32_t start, std::uint64_t count) {
    // What cannot be read tells nothing, here or further on.
    for (std::uint64_t k = 0; k < count && !takenByOthers_; ++k) {
      auto cluster = static_cast<std::uint32_t>(start + k);
      std::optional<bool> taken;
      if (bitmap_) {
        taken = bitmap_->InUse(cluster);
      } else if (std::optional<std::uint32_t> value = fat_.Entry(cluster)) {
        taken = MeaningOf(layout_, cluster, *value) != FatMeaning::kFree;
      }
      if (!taken) return;
      takenByOthers_ = *taken;
    }
  }

  FatReader fat_;
  std::optional<ExFatBitmap> bitmap_;
  VolumeLayout layout_;
  std::uint64_t clusterBytes_;
  bool contiguous_;
  bool deleted_;
  std::uint32_t next_;
  std::uint64_t size_ = 0;
  std::uint64_t dataBytes_ = 0;     // what the clusters give of the file, before any is taken
  std::uint64_t dataLeft_ = 0;      // bytes still to come from clusters
  std::uint64_t zerosLeft_ = 0;     // past the valid data length
  std::uint64_t clustersLeft_ = 0;  // that may be taken
  ExtentStop stopAfter_ = ExtentStop::kNone;  // why no cluster follows those
  ExtentStop stop_ = ExtentStop::kNone;
  bool takenByOthers_ = false;
};

}  // namespace

ClusterFile FatEntryFile(std::uint32_t firstCluster, std::uint32_t size, bool directory, bool deleted) {
  return {.firstCluster = firstCluster, .size = size, .folder = directory, .deleted = deleted};
}

ClusterFile ExFatStreamFile(std::uint32_t firstCluster, std::uint64_t dataLength, std::uint64_t validDataLength,
                            bool noFatChain, bool deleted) {
  return {.firstCluster = firstCluster,
          .size = dataLength,
          .validSize = validDataLength,
          .noFatChain = noFatChain,
          .deleted = deleted};
}

std::unique_ptr<ExtentSource> ClusterFileExtents(DiskServices& disk, SectorNumber driveSectors,
                                                 const DrawnVolume& volume, const ClusterFile& file) {
  const VolumeLayout& layout = volume.layout;
  if (file.folder && file.firstCluster == 0 && !file.deleted) {
    // The root directory: FAT12/16 keep it between the FATs and the clusters.
    if (layout.kind == kFat1216) {
      std::int64_t sectors = ClusterFirstSector(layout, 2) - layout.fatEnd;
      std::uint64_t bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(sectors, 0)) * kSectorSize;
      return std::make_unique<ExtentList>(std::vector<FileExtent>{{FileExtent::kSectors, layout.fatEnd, bytes}},
                                          bytes);
    }
    ClusterFile root = file;
    root.firstCluster = volume.rootCluster;
    return std::make_unique<ClusterExtents>(disk, driveSectors, volume, root);
  }
  return std::make_unique<ClusterExtents>(disk, driveSectors, volume, file);
}

}  // namespace glim2
