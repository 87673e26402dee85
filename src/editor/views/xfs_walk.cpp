/*
 * Moves between the XFS screens and asks for inode numbers. Each screen ends before the next one
 * opens: it leaves its request in an XfsNext, and the loop in Walk runs the screen that names.
 */
#include "editor/views/xfs_walk.h"

#include <charconv>

#include "base/cp866.h"
#include "editor/views/xfs_ag_view.h"
#include "editor/views/xfs_directory_view.h"
#include "editor/views/xfs_inode_view.h"
#include "term/prompt.h"

namespace glim2 {
namespace {

ViewEnd Walk(Program& program, const XfsVolume& volume, XfsNext step) {
  for (;;) {
    // Fresh for each turn, so a request already carried out cannot be repeated.
    XfsNext next;
    ViewEnd end = ViewEnd::kClosed;
    switch (step.kind) {
      case XfsNext::kInode:
        end = RunXfsInodeScreen(program, volume, step.number, step.name, next);
        break;
      case XfsNext::kDirectory:
        end = RunXfsDirectoryScreen(program, volume, step.number, step.owner, next);
        break;
      case XfsNext::kAgHeaders:
        end = RunXfsAgScreen(program, volume, static_cast<std::uint32_t>(step.number), next);
        break;
      case XfsNext::kNone:
        break;
    }
    // No request means the user left for good, and the last screen's ending is passed on.
    if (next.kind == XfsNext::kNone) return end;
    step = next;
  }
}

}  // namespace

std::optional<std::uint64_t> AskXfsInodeNumber(Program& program) {
  const std::string prompt = "Перейти на inode: "_dos;
  std::optional<std::string> typed = ReadPromptLine(program.console, prompt);
  if (!typed) return {};
  std::string text = *typed;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  int base = 10;
  // A trailing "h" makes the number hexadecimal: "80h" is 128, "80" is 80.
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
    text.pop_back();
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12x" is refused, as are a lone "h", a number past 64 bits
  // and 0.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0) return {};
  return value;
}

KeyOutcome AskXfsInode(Program& program, XfsNext& next) {
  std::optional<std::uint64_t> asked = AskXfsInodeNumber(program);
  // The caller's screen stays open and `next` is left as it was.
  if (!asked) return kStaysOpen;
  next = {XfsNext::kInode, *asked};
  return ViewEnd::kClosed;
}

ViewEnd XfsInodeView(Program& program, const XfsVolume& volume, std::uint64_t number) {
  return Walk(program, volume, {XfsNext::kInode, number});
}

ViewEnd XfsAgView(Program& program, const XfsVolume& volume, std::uint32_t ag) {
  return Walk(program, volume, {XfsNext::kAgHeaders, ag});
}

}  // namespace glim2
