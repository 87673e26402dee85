/*
 * Tells files apart by device and inode, not by name, using what /proc lists for a process's
 * descriptors. InheritedFiles gives its result in the form UncheckedOpenFile takes as its allowed
 * list, so the two can be held against each other. Nothing is kept between calls: each answer is a
 * snapshot that a later open or fork outdates.
 */
#include "disk/child_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace glim2 {

namespace {

namespace fs = std::filesystem;

bool HoldsData(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode); }

}  // namespace

std::vector<pid_t> ThreadChildren() {
  std::ifstream list("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  std::vector<pid_t> children;
  for (pid_t pid; list >> pid;) children.push_back(pid);
  return children;
}

std::vector<OpenFileId> InheritedFiles() {
  std::vector<OpenFileId> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    int fd = std::atoi(entry.path().filename().c_str());
    struct stat info {};
    int flags = ::fcntl(fd, F_GETFD);
    // The descriptor this iteration itself holds is listed too, but it is a directory, so
    // HoldsData drops it.
    if (flags >= 0 && !(flags & FD_CLOEXEC) && ::fstat(fd, &info) == 0 && HoldsData(info))
      files.push_back({info.st_dev, info.st_ino});
  }
  return files;
}

std::string UncheckedOpenFile(pid_t pid, const std::vector<OpenFileId>& allowed) {
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return "cannot see the files qemu-nbd has open: " + error.message();
  for (const fs::directory_entry& entry : entries) {
    struct stat info {};
    // stat follows the /proc link to the open file itself, even one since renamed or deleted.
    if (::stat(entry.path().c_str(), &info) != 0 || !HoldsData(info)) continue;
    if (std::find(allowed.begin(), allowed.end(), OpenFileId{info.st_dev, info.st_ino}) != allowed.end()) continue;
    // The link's text only words the message; the match above never depends on it.
    std::error_code unnamed;
    fs::path name = fs::read_symlink(entry.path(), unnamed);
    return "qemu-nbd opened " + (unnamed ? entry.path().string() : name.string()) + ", which glim2 did not check";
  }
  return {};
}

}  // namespace glim2
