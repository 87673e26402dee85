// XFS images made by mkfs.xfs and filled through a loop mount (root only),
// and what xfs_db -r reports about them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/fs_images.h"

namespace glim2::test {

// The files every image holds, named by their paths: small.txt (15 bytes),
// frag.bin (300 blocks), sparse.bin (10 MiB, data only at 5000000), sf/ (3
// files: short form), blk/ (40 empty files), many/ (3000: the node form),
// link (-> small.txt), longlink (a 406-byte target in a block). Filled
// through a loop mount ("mounted" then stands in the directory), every other
// block of frag.bin is punched out (a block map B+tree) and prealloc.bin
// holds 2 blocks, 16 unwritten and "tail"; where the kernel mounts no such
// volume (v4 once dropped), a prototype file gives mkfs.xfs the others, holes
// written out. The files' contents stand in "ref/", "inodes.txt" holds
// "inode path" lines and "ls-PATH.txt" each folder's "inode name" lines (ls
// -ai on the mount, else xfs_db's ls). `options` go to mkfs.xfs; "" with the
// tool's words in `why` when the image cannot be made.
std::string MakeXfsImage(const TempDir& dir, const std::string& name, const std::string& options, std::string& why);

// The inode number inodes.txt gives `path` (0, and a test failure, where it gives none).
std::uint64_t XfsInodeOf(const TempDir& dir, const std::string& path);

// xfs_db -r's "print" of a structure as name -> value, the value's text up
// to the first blank ("0x58465342", "040755", "2"), every request given
// before it ("sb 0", "agf 1", "inode 131").
std::map<std::string, std::string> XfsDbPrint(const TempDir& dir, const std::string& image, const std::string& request);
// What xfs_db -r prints for the commands, one -c each.
std::string XfsDb(const TempDir& dir, const std::string& image, const std::vector<std::string>& commands);

}  // namespace glim2::test
