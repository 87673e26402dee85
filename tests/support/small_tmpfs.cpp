/*
 * Mounts a tmpfs of a given size inside a test's temporary directory, and measures allocated and
 * available space through du and stat. A failed mount leaves a reason in why and path empty.
 */
#include "support/small_tmpfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace glim2::test {

SmallTmpfs::SmallTmpfs(const TempDir& dir, const std::string& size) {
  if (::geteuid() != 0) {
    why = "mounting a tmpfs needs root";
    return;
  }
  const std::string at = dir.File("tmpfs-" + size);
  std::filesystem::create_directory(at);
  if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) != 0) {
    why = std::string("this machine does not let a tmpfs be mounted: ") + std::strerror(errno);
    return;
  }
  // Set only once mounted, so the destructor unmounts nothing else.
  path = at;
}

SmallTmpfs::~SmallTmpfs() {
  // A plain umount fails while something still uses the mount; MNT_DETACH then takes it out of the
  // tree at once.
  if (!path.empty() && ::umount(path.c_str()) != 0) ::umount2(path.c_str(), MNT_DETACH);
}

std::uint64_t AllocatedBytes(const TempDir& dir, const std::string& path) {
  // Without --apparent-size du counts allocated blocks, so holes add nothing.
  return std::stoull(dir.Must("du -B1 '" + path + "' | cut -f1"));
}

std::uint64_t AvailableBytes(const TempDir& dir, const std::string& path) {
  std::istringstream fields(dir.Must("stat -f -c '%a %S' '" + path + "'"));
  std::uint64_t blocks = 0, size = 0;
  fields >> blocks >> size;
  // Blocks open to ordinary users times their size: 256 of 4096 make 1048576.
  return blocks * size;
}

}  // namespace glim2::test
