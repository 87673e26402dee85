// What a child process has open: to see that a qemu-nbd handed the image's
// files opened no other, whatever the headers it read then said.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace glim2 {

struct OpenFileId {
  dev_t device;
  ino_t inode;
  bool operator==(const OpenFileId&) const = default;
};

// The children of the calling thread.
std::vector<pid_t> ThreadChildren();
// The files of this process that a child started now inherits (those
// without close-on-exec).
std::vector<OpenFileId> InheritedFiles();
// Why the process is not to be trusted with the drive: the first regular
// file or block device it holds open that is none of the allowed (by the
// name /proc gives it), or that its descriptors cannot be read; empty when
// neither.
std::string UncheckedOpenFile(pid_t pid, const std::vector<OpenFileId>& allowed);

}  // namespace glim2
