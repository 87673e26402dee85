#include "editor/views/analyse_step.h"

#include <cstring>

#include "editor/views/boot_sector_view.h"
#include "editor/views/gpt_view.h"
#include "editor/views/mbr_view.h"

namespace glim2 {
namespace {

// The view of the current sector; kClosed when it asks for none.
ViewEnd OpenViewOfSector(Program& program) {
  const Sector& s = program.sectorBuffer;
  // A GPT header carries no 55h AAh; its signature leads.
  if (std::memcmp(s.data(), "EFI PART", 8) == 0) return GptView(program);
  if (s[510] != 0x55 || s[511] != 0xAA) return ViewEnd::kClosed;
  return s[0] == 0xEB ? BootSectorView(program) : MbrView(program);
}

}  // namespace

void AnalyseAfter(Program& program, ViewEnd end) {
  while (end == ViewEnd::kJumped) end = OpenViewOfSector(program);
}

}  // namespace glim2
