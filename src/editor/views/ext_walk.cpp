/*
 * Opens the inode and directory views one after another in a loop: each screen returns before the
 * next starts, and passes on its successor through an ExtNext. Both public entries only build the
 * first step.
 */
#include "editor/views/ext_walk.h"

#include <string>

#include "base/cp866.h"
#include "term/prompt.h"

#include "editor/views/ext_directory_view.h"
#include "editor/views/ext_inode_view.h"

namespace glim2 {
namespace {

ViewEnd Walk(Program& program, const ExtVolume& volume, ExtNext step) {
  for (;;) {
    // Fresh on each round, so a screen that asks for nothing leaves kNone and ends the walk.
    ExtNext next;
    const ViewEnd end = step.kind == ExtNext::kInode
                            ? RunExtInodeScreen(program, volume, static_cast<std::uint32_t>(step.number), step.name, next)
                            : RunExtDirectoryScreen(program, volume, step.number, step.checked ? &step.seed : nullptr, next);
    if (next.kind == ExtNext::kNone) return end;
    step = next;
  }
}

}  // namespace

std::optional<std::uint32_t> AskInodeNumber(Program& program, std::uint32_t current) {
  const std::string prompt = "Перейти на inode: "_dos;
  std::int32_t asked = 0;
  // The number is read as a signed 32-bit value, so inodes above 2147483647 cannot be typed.
  if (!ReadNumber(program.console, prompt, false, static_cast<std::int32_t>(current), asked) || asked <= 0) return {};
  return static_cast<std::uint32_t>(asked);
}

ViewEnd ExtInodeView(Program& program, const ExtVolume& volume, std::uint32_t number) {
  return Walk(program, volume, {ExtNext::kInode, number});
}

ViewEnd ExtDirectoryView(Program& program, const ExtVolume& volume, std::uint64_t block, const std::uint32_t* seed) {
  // The seed is copied into the step; `checked` tells a seed of 0 from none.
  return Walk(program, volume, {ExtNext::kDirectory, block, seed != nullptr, seed ? *seed : 0});
}

}  // namespace glim2
