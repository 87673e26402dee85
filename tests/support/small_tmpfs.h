// A small tmpfs mounted for as long as it lives, to fill on purpose (root
// only): the folder's path, or empty with the reason it could not be made.
#pragma once
#include <string>

#include "support/fs_images.h"

namespace glim2::test {

struct SmallTmpfs {
  // size as mount's option takes it ("1M").
  SmallTmpfs(const TempDir& dir, const std::string& size);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  std::string path;
  std::string why;  // why path is empty
};

// The bytes a file takes on its file system, as du counts them.
std::uint64_t AllocatedBytes(const TempDir& dir, const std::string& path);
// What the file system of `path` gives the user, as stat -f counts it.
std::uint64_t AvailableBytes(const TempDir& dir, const std::string& path);

}  // namespace glim2::test
