// exFAT images made by mkfs.exfat, with files put in through the FUSE exFAT
// driver on a loop device (which needs root), and a small reader of the
// published exFAT layout, written apart from the program's, to check the
// views against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/fs_images.h"

namespace glim2::test {

// One step on the mounted volume: write a file, remove one, make a folder.
struct ExFatStep {
  enum Kind { kWrite, kRemove, kMkdir } kind;
  std::string path;  // inside the volume, UTF-8
  std::vector<std::uint8_t> contents = {};
};

// Formats `name` (`megabytes` MiB, clusters of `clusterBytes`, sectors of
// `sectorBytes`, label GLIM2) on a loop device and runs the steps through the
// FUSE driver. Returns why it could not ("" on success): the caller skips
// with that reason.
std::string MakeExFatImage(const TempDir& dir, const std::string& name, int megabytes, int clusterBytes,
                           const std::vector<ExFatStep>& steps, int sectorBytes = 512);

// The boot sector, field by field, at the published offsets.
struct ExFatBoot {
  std::uint64_t partitionOffset, volumeLength;
  std::uint32_t fatOffset, fatLength, heapOffset, clusterCount, rootCluster, serial;
  std::uint16_t revision, flags;
  std::uint8_t bytesShift, clusterShift, fats, driveSelect, percentInUse;
  std::uint32_t SectorsPerCluster() const { return 1u << clusterShift; }
  std::uint32_t Sector() const { return 1u << bytesShift; }
  // In the volume's own sectors.
  std::uint64_t ClusterSector(std::uint32_t cluster) const {
    return heapOffset + std::uint64_t{cluster - 2} * SectorsPerCluster();
  }
};
ExFatBoot ReadExFatBoot(const std::vector<std::uint8_t>& image);
// The checksum of the boot region (sectors 0 to 10 of the volume's own size),
// as the layout defines it.
std::uint32_t ExFatBootRegionChecksum(const std::vector<std::uint8_t>& image);

// An entry set of a directory, as the layout defines it.
struct ExFatSet {
  std::uint8_t type = 0;  // of the primary entry
  std::string name;       // UTF-8
  std::uint16_t attributes = 0;
  std::uint64_t dataLength = 0;
  std::uint32_t firstCluster = 0;
  bool noFatChain = false;
  std::uint32_t modified = 0;  // timestamp
  std::uint8_t modified10ms = 0;
  std::uint64_t byte = 0;  // where its primary entry lies in the image
};
// Every set of the directory that begins at `cluster`, up to the end mark.
std::vector<ExFatSet> ReadExFatDirectory(const std::vector<std::uint8_t>& image, const ExFatBoot& boot,
                                         std::uint32_t cluster);
std::uint32_t ExFatFatEntry(const std::vector<std::uint8_t>& image, const ExFatBoot& boot,
                            std::uint32_t cluster);
// The clusters of a set's data: consecutive without a FAT chain, else the chain.
std::vector<std::uint32_t> ExFatClusters(const std::vector<std::uint8_t>& image, const ExFatBoot& boot,
                                         const ExFatSet& set);
// "DD.MM.YYYY HH:MM:SS" of a timestamp and its 10 ms part.
std::string ExFatTimeText(std::uint32_t timestamp, std::uint8_t tenMs);

}  // namespace glim2::test
