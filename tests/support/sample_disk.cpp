/*
 * Makes the shared sample disk on first use by running a script, and reads the layout file written
 * beside the image into a partition list. The temporary folder and the disk are function statics,
 * so every test in the binary gets the same ones. A failure is kept as a reason text instead of
 * being thrown, and tests work on copies when they need to write.
 */
#include "support/sample_disk.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace glim2::test {
namespace {

struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glim2-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; an empty path is what later code sees when it fails.
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

SampleDiskInfo MakeSampleDisk() {
  SampleDiskInfo info;
  for (const char* tool : {"sfdisk", "mkfs.fat", "mkntfs", "mcopy", "iconv"}) {
    if (!HaveCommand(tool)) {
      info.missingReason = std::string(tool) + " is not installed (scripts/lib/packages.sh installs it)";
      return info;
    }
  }
  if (TestFolder().empty()) {
    info.missingReason = "no temporary folder for the sample disk";
    return info;
  }
  info.path = TestFolder() + "/sample-disk.img";
  std::string log = TestFolder() + "/make-sample-disk.log";
  std::string command = std::string(GLIM2_SOURCE_DIR) + "/scripts/make-sample-disk '" + info.path + "' >'" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    info.missingReason = "scripts/make-sample-disk failed: " + text.str();
    return info;
  }
  std::ifstream layout(info.path + ".layout");
  SamplePartition p;
  std::string type;
  // Four words make a partition. The type is read as hex, so "c" is stored as 12.
  while (layout >> p.name >> p.start >> p.size >> type) {
    p.type = static_cast<std::uint8_t>(std::stoul(type, nullptr, 16));
    info.partitions.push_back(p);
  }
  if (info.partitions.empty()) info.missingReason = "scripts/make-sample-disk wrote no layout";
  return info;
}

}  // namespace

// The pointer leads into partitions, so it lasts no longer than this object; an unknown name gives
// nullptr.
const SamplePartition* SampleDiskInfo::Find(const std::string& name) const {
  for (const auto& p : partitions)
    if (p.name == name) return &p;
  return nullptr;
}

const std::string& TestFolder() {
  static Folder folder;
  return folder.path;
}

const SampleDiskInfo& SampleDisk() {
  // A failed attempt is kept too: later calls return the same reason without running the script
  // again.
  static const SampleDiskInfo info = MakeSampleDisk();
  return info;
}

std::string CopyOfSampleDisk(const std::string& name) {
  std::string copy = TestFolder() + "/" + name;
  // cp keeps the holes: the copy costs what the data costs, not 82 MiB.
  std::string command = "cp --sparse=always '" + SampleDisk().path + "' '" + copy + "'";
  // An empty string means that cp failed. A name used before overwrites the earlier copy.
  if (std::system(command.c_str()) != 0) return {};
  return copy;
}

}  // namespace glim2::test
