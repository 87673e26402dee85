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

// Folders the kernel writes into an inline_data image through a loop mount
// (root only), in the folder `under` ("" for the root, else "many/" and
// the like): tiny/ (two entries, all in i_block) and wide/ (four long
// names, past i_block into the system.data attribute, one of them
// "gamma_three" of 120 bytes, itself inline past i_block). libext2fs moves
// a folder out to a block rather than into the attribute, so mke2fs -d
// makes no such folder. Returns why it could not ("" on success).
std::string AddKernelInlineFolders(const TempDir& dir, const std::string& image, const std::string& under);

// dumpe2fs -h as key -> value ("Block size" -> "4096").
std::map<std::string, std::string> Dumpe2fsHeader(const TempDir& dir, const std::string& image);
// What debugfs prints for one request (its banner left out).
std::string Debugfs(const TempDir& dir, const std::string& image, const std::string& request);

}  // namespace glim2::test
