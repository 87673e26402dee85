// A file descriptor kept open for as long as anyone holds it: a file of an
// image that was checked, and that qemu-nbd is handed as /dev/fd/N so that
// it opens that very file and never resolves a name again.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace glim2 {

class HeldFile {
 public:
  // Takes the descriptor. It is moved above 3, where a child started by
  // socket activation keeps its listening socket.
  explicit HeldFile(int fd) : fd_(fd) {
    if (fd_ >= 0 && fd_ <= 3) {
      int moved = ::fcntl(fd_, F_DUPFD_CLOEXEC, 4);
      ::close(fd_);
      fd_ = moved;
    }
  }
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int fd() const { return fd_; }
  // The name by which a child that inherits the descriptor opens the same file.
  std::string ChildName() const { return "/dev/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

using HeldFiles = std::vector<std::shared_ptr<const HeldFile>>;

}  // namespace glim2
