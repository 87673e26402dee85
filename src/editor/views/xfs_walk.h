// The walk through an XFS volume's inodes, directory blocks and allocation
// groups: Enter in one of these views names the next one to open, and the
// walk opens it after the last has ended, so that a long walk takes no
// deeper a call stack (as ext_walk.h does for ext).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/xfs_volume.h"

namespace glim2 {

// The view the one just ended asks for; kNone: the walk ends with that view's end.
struct XfsNext {
  enum Kind : std::uint8_t { kNone, kInode, kDirectory, kAgHeaders } kind = kNone;
  std::uint64_t number = 0;  // the inode, the directory block (a file-system block), or the AG
  std::uint64_t owner = 0;   // the directory block's folder
  std::string name = {};     // the inode's: the entry's name it was reached from, "" when none
};

ViewEnd XfsInodeView(Program& program, const XfsVolume& volume, std::uint64_t number);
ViewEnd XfsAgView(Program& program, const XfsVolume& volume, std::uint32_t ag);

// Shift-F5 of the XFS views: "Перейти на inode: "; the number typed (decimal, or hex with a trailing h), or none (Esc,
// 0, not a number).
std::optional<std::uint64_t> AskXfsInodeNumber(Program& program);
// Shift-F5 in any XFS view: the inode asked for is the view the walk opens next.
KeyOutcome AskXfsInode(Program& program, XfsNext& next);

}  // namespace glim2
