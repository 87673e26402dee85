// NTFS images made by mkntfs, with files put in through ntfs-3g on a loop
// device (which needs root), and what ntfsinfo says of a record, to check
// the NTFS views against.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/fs_images.h"

namespace glim2::test {

// Formats `name` (`megabytes` MiB) with `mkntfsOptions` (cluster and sector
// size) and, when `steps` is not empty, mounts it through ntfs-3g (named
// streams as "file:stream") and runs the steps, a shell script, inside the
// mount. Returns why it could not ("" on success): the caller skips with it.
std::string MakeNtfsImage(const TempDir& dir, const std::string& name, int megabytes, const std::string& mkntfsOptions,
                          const std::string& steps = "");

struct NtfsInfoRun {
  std::int64_t vcn, lcn, length;  // lcn -1: a hole
};
struct NtfsInfoAttribute {
  std::string typeName;  // "$DATA"
  std::uint32_t type = 0;
  std::map<std::string, std::string> values;  // "Data size" -> "72", the first word after the colon
  std::string name;                           // the attribute's own name (UTF-8), or ""
  std::string fileName;                       // a $FILE_NAME's name
  std::vector<NtfsInfoRun> runs;
};
struct NtfsInfo {
  std::map<std::string, std::string> header;  // "Bytes Used" -> "408"
  std::vector<NtfsInfoAttribute> attributes;
};
// ntfsinfo -v of record `inode`.
NtfsInfo NtfsInfoOf(const TempDir& dir, const std::string& image, std::uint64_t inode);
// The inode fls gives a path ("many/file7.txt"), found from the root down.
std::uint64_t FlsInode(const TempDir& dir, const std::string& image, const std::string& path);
// The value of an ntfsinfo line "Key: value" of the volume (ntfsinfo -m).
std::string NtfsVolumeValue(const TempDir& dir, const std::string& image, const std::string& key);

}  // namespace glim2::test
