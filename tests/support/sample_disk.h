// The sample disk of scripts/make-sample-disk, made once per test binary in a
// temporary folder, with its partition layout. Tests that need it call
// SampleDisk() and GTEST_SKIP with missingReason when it could not be made.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace glim2::test {

struct SamplePartition {
  std::string name;  // fat16, fat32, extended, ntfs, fat12
  std::int64_t start = 0;  // sectors
  std::int64_t size = 0;   // sectors
  std::uint8_t type = 0;   // MBR system code
};

struct SampleDiskInfo {
  std::string path;           // the shared image: copy it before writing
  std::string missingReason;  // non-empty when the image could not be made
  std::vector<SamplePartition> partitions;

  const SamplePartition* Find(const std::string& name) const;
};

const SampleDiskInfo& SampleDisk();
// A private copy of the sample disk that a test may change; removed with the
// temporary folder at exit.
std::string CopyOfSampleDisk(const std::string& name);
// A fresh temporary folder for this test binary (removed at exit).
const std::string& TestFolder();

}  // namespace glim2::test

#define GLIM2_NEED_SAMPLE_DISK(info)                                           \
  const ::glim2::test::SampleDiskInfo& info = ::glim2::test::SampleDisk();     \
  if (!info.missingReason.empty()) GTEST_SKIP() << info.missingReason
