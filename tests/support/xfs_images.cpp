/*
 * Formats an XFS volume with the host's tools, fills it by a shell script and reads facts about it
 * back as text. MakeXfsImage has to succeed first: its script leaves the inodes.txt that
 * XfsInodeOf searches, while XfsDb and XfsDbPrint question the image itself. Nothing is kept in
 * memory between calls; the temporary directory is the shared state.
 */
#include "support/xfs_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace glim2::test {
namespace {

// Run in the image's directory with the image, its block size and the
// mkfs.xfs options. The tree is made on the host first; a kernel that mounts
// the volume gets it copied in and then the fragmented and preallocated
// files, one that mounts none (a v4 volume where the kernel has dropped v4)
// gets it through a prototype file at mkfs time.
constexpr const char* kFill = R"SH(set -eu
img=$1; bs=$2; options=$3; here=$PWD
mkdir -p tree/sf tree/blk tree/many ref
printf 'Small XFS file\n' > tree/small.txt
python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + 3) % 251 for i in range(int(sys.argv[1]))))' $((bs * 300)) > tree/frag.bin
truncate -s 10M tree/sparse.bin
printf 'middle' | dd of=tree/sparse.bin bs=1 seek=5000000 conv=notrunc status=none
for n in 1 2 3; do echo "$n" > tree/sf/f$n; done
for n in $(seq 1 40); do : > tree/blk/entry$n; done
for n in $(seq 1 3000); do : > tree/many/a_rather_long_file_name_$n; done
ln -s small.txt tree/link
ln -s "$(printf 'long/%.0s' $(seq 1 80))target" tree/longlink
mkdir -p mnt
if mount -o loop "$img" mnt 2>/dev/null; then
  trap 'cd /; umount "$here/mnt"' EXIT
  touch mounted
  cp -a --sparse=always tree/. mnt/
  cd mnt
  punch=()
  for i in $(seq 1 2 299); do punch+=(-c "fpunch $((i * bs)) $bs"); done
  xfs_io "${punch[@]}" frag.bin
  head -c $((bs * 2)) /dev/urandom > prealloc.bin
  fallocate -o $((bs * 2)) -l $((bs * 16)) prealloc.bin
  printf 'tail' >> prealloc.bin
  sync
  cp -a --sparse=always small.txt frag.bin sparse.bin prealloc.bin ../ref/
  readlink link > ../ref/link
  readlink longlink > ../ref/longlink
  stat -c '%i %n' . small.txt frag.bin sparse.bin prealloc.bin sf blk many link longlink > ../inodes.txt
  for d in . sf blk many; do ls -ai "$d" > "../ls-${d/./root}.txt"; done
  stat -c "%i %X %Y %Z %W" small.txt frag.bin sf link > ../times.txt
  exit 0
fi
python3 - > proto.txt <<'PROTO'
import os
def emit(path):
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.islink(full):
            print(name, 'l--777 0 0', os.readlink(full))
        elif os.path.isdir(full):
            print(name, 'd--755 0 0')
            emit(full)
            print('$')
        else:
            print(name, '---644 0 0', os.path.abspath(full))
print('/dev/null\n0 0\nd--755 0 0')
emit('tree')
print('$')
PROTO
mkfs.xfs -q -f -L GLIM2XFS $options -p proto.txt "$img" 2>/dev/null
cp tree/small.txt tree/frag.bin tree/sparse.bin ref/
readlink tree/link > ref/link
readlink tree/longlink > ref/longlink
# No mount to ask: xfs_db's own listing gives the numbers, "offset inode type hash length name (good)".
list() { xfs_db -r -c "ls $1" "$img" | awk 'NF >= 6 { print $2, $6 }'; }
list / > ls-root.txt
for d in sf blk many; do list /$d > ls-$d.txt; done
{ awk '$2 == "." { print $1, "." }' ls-root.txt; awk '$2 != "." && $2 != ".."' ls-root.txt; } > inodes.txt
)SH";

}  // namespace

// Use one image per directory: the script's file names are fixed, and a second run there would
// stop at "ln -s", as tree/link already exists. `name` and `options` go into shell lines unquoted,
// so `name` must be a single plain word.
std::string MakeXfsImage(const TempDir& dir, const std::string& name, const std::string& options, std::string& why) {
  // Tested before any file is made, so a caller without root gets the reason and an unchanged
  // directory.
  if (::geteuid() != 0) {
    why = "filling an XFS image through a loop mount needs root";
    return "";
  }
  dir.Must("truncate -s 300M " + name);
  if (ToolRun made = dir.Run("mkfs.xfs -q -L GLIM2XFS " + options + " " + name); made.status != 0) {
    why = "mkfs.xfs " + options + " refused: " + made.output;
    return "";
  }
  const std::string fill = kFill;
  dir.WriteFile("fill.sh", std::vector<std::uint8_t>(fill.begin(), fill.end()));
  // The script sizes frag.bin and its holes in blocks, so it needs the size mkfs.xfs really chose.
  // "blocksize = 4096" becomes "4096", and frag.bin then gets 300 * 4096 = 1228800 bytes.
  std::string bs = dir.Must("xfs_db -r -c 'sb 0' -c 'print blocksize' " + name + " | sed 's/.* = //'");
  // A newline left here would end the bash command below before its third argument.
  bs.erase(bs.find_last_not_of("\n") + 1);
  // The quotes keep several options together as $3, and keep $3 present when `options` is empty;
  // under "set -u" a missing one would end the script.
  if (ToolRun filled = dir.Run("bash fill.sh " + name + " " + bs + " '" + options + "'"); filled.status != 0) {
    why = "the image could not be mounted and filled: " + filled.output;
    return "";
  }
  return dir.File(name);
}

// Takes only names directly in the root, plus "." for the root itself; a file inside sf/ or many/
// is not listed.
std::uint64_t XfsInodeOf(const TempDir& dir, const std::string& path) {
  std::ifstream in(dir.File("inodes.txt"));
  for (std::string number, name; in >> number >> name;)
    if (name == path) return std::stoull(number);
  ADD_FAILURE() << path << " not in inodes.txt";
  return 0;
}

// All commands run in one xfs_db process, so a "print" shows what the command before it selected.
// A command must hold no single quote, which would end its shell quoting.
std::string XfsDb(const TempDir& dir, const std::string& image, const std::vector<std::string>& commands) {
  std::string line = "xfs_db -r";
  for (const std::string& c : commands) line += " -c '" + c + "'";
  return dir.Must(line + " '" + image + "'");
}

std::map<std::string, std::string> XfsDbPrint(const TempDir& dir, const std::string& image,
                                              const std::string& request) {
  // In "core.size = 15" the separator stands at 9 and the value starts at 12. Lines without " = "
  // are skipped, and a name printed twice keeps its last value.
  std::map<std::string, std::string> values;
  std::istringstream lines(XfsDb(dir, image, {request, "print"}));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    const std::string value = line.substr(equals + 3);
    values[line.substr(0, equals)] = value.substr(0, value.find(' '));
  }
  return values;
}

}  // namespace glim2::test
