// GUID partition tables made by sfdisk and sgdisk on sparse images, and what
// sgdisk reports about them, to check the GPT view against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/fs_images.h"

namespace glim2::test {

// A sparse image of `bytes` (a truncate size: "3T") partitioned by sfdisk
// from `script` (its "label: gpt" line included).
std::string MakeSfdiskImage(const TempDir& dir, const std::string& name, const std::string& bytes,
                            const std::string& script);

// What sgdisk -p says of the disk.
struct SgdiskDisk {
  std::int64_t sectors = 0;
  std::string guid;
  std::int64_t entries = 0;
  std::int64_t arrayStart = 0;
  std::int64_t arrayEnd = 0;
  std::int64_t firstUsable = 0;
  std::int64_t lastUsable = 0;
  std::vector<int> numbers;  // the partitions' numbers, in order
  bool verified = false;     // sgdisk -v found no problem
};
SgdiskDisk SgdiskReport(const TempDir& dir, const std::string& image);

// What sgdisk -i says of one partition.
struct SgdiskPartition {
  std::string typeGuid;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t sectors = 0;
  std::string name;  // UTF-8
};
SgdiskPartition SgdiskInfo(const TempDir& dir, const std::string& image, int number);

// What sfdisk --dump says of a GPT disk.
struct SfdiskGpt {
  std::string labelId;
  std::int64_t firstLba = 0;
  std::int64_t lastLba = 0;
  struct Row {
    int number;
    std::int64_t start, size;
    std::string type;
  };
  std::vector<Row> partitions;
};
SfdiskGpt SfdiskGptDump(const TempDir& dir, const std::string& image);

// A value in upper-case hex of at least `digits` digits, as printf writes it.
std::string PrintfHex(std::uint64_t value, int digits);

}  // namespace glim2::test
