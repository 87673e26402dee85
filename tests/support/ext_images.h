// ext2/ext3/ext4 images made by mke2fs -d from one tree of files, changed
// further through debugfs, and what dumpe2fs and debugfs report about them.
#pragma once
#include <map>
#include <string>

#include "support/fs_images.h"

namespace glim2::test {

// The files every image holds: small.txt (inline where the volume has
// inline_data), large.bin (3000000 bytes), holes.bin (10 MiB, data only at
// 5000000), frag.bin (100 blocks, every other of the first 60 punched out:
// enough extents for an index node), "Привет мир.txt", many/ (400 files: an
// htree directory), and deleted.txt, removed after the image was made.
// `options` go to mke2fs; e2fsck -fn must find the image clean.
std::string MakeExtImage(const TempDir& dir, const std::string& name, const std::string& options,
                         const std::string& size);

// dumpe2fs -h as key -> value ("Block size" -> "4096").
std::map<std::string, std::string> Dumpe2fsHeader(const TempDir& dir, const std::string& image);
// What debugfs prints for one request (its banner left out).
std::string Debugfs(const TempDir& dir, const std::string& image, const std::string& request);

}  // namespace glim2::test
