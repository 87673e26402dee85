#include "editor/views/ext_walk.h"

#include "editor/views/ext_directory_view.h"
#include "editor/views/ext_inode_view.h"

namespace glim2 {
namespace {

ViewEnd Walk(Program& program, const ExtVolume& volume, ExtNext step) {
  for (;;) {
    ExtNext next;
    const ViewEnd end = step.kind == ExtNext::kInode
                            ? RunExtInodeScreen(program, volume, static_cast<std::uint32_t>(step.number), next)
                            : RunExtDirectoryScreen(program, volume, step.number, step.checked ? &step.seed : nullptr, next);
    if (next.kind == ExtNext::kNone) return end;
    step = next;
  }
}

}  // namespace

ViewEnd ExtInodeView(Program& program, const ExtVolume& volume, std::uint32_t number) {
  return Walk(program, volume, {ExtNext::kInode, number});
}

ViewEnd ExtDirectoryView(Program& program, const ExtVolume& volume, std::uint64_t block, const std::uint32_t* seed) {
  return Walk(program, volume, {ExtNext::kDirectory, block, seed != nullptr, seed ? *seed : 0});
}

}  // namespace glim2
