// The walk through an ext volume's inodes and directory blocks: Enter in one
// of these views names the next one to open, and the walk opens it after the
// last has ended, so that a long walk takes no deeper a call stack.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "editor/program.h"
#include "editor/views/view_end.h"
#include "fs/ext_volume.h"

namespace glim2 {

// The view the one just ended asks for; kNone: the walk ends with that view's end.
struct ExtNext {
  enum Kind : std::uint8_t { kNone, kInode, kDirectory } kind = kNone;
  std::uint64_t number = 0;  // the inode, or the directory's block
  bool checked = false;      // the directory block's tail is checked from `seed`
  std::uint32_t seed = 0;
  std::string name = {};  // the inode's: the directory entry's name it was reached from, "" when none
};

// The inode view of `number`, and whatever its Enter leads to.
ViewEnd ExtInodeView(Program& program, const ExtVolume& volume, std::uint32_t number);
// The directory view of `block` (its tail checked from `seed` where given), and on.
ViewEnd ExtDirectoryView(Program& program, const ExtVolume& volume, std::uint64_t block,
                         const std::uint32_t* seed = nullptr);

// Shift-F5 of the ext views: "Перейти на inode: "; the number typed, or none
// (Esc, or 0).
std::optional<std::uint32_t> AskInodeNumber(Program& program, std::uint32_t current);

}  // namespace glim2
