// What the user is told when a write to the drive fails: the bell, and when
// the drive refuses every write (opened read-only, or held by the system) or
// the disk services say why (the undo file's place refused) the reason on the
// prompt row until the next key.
#pragma once
#include <cstdint>
#include <string>

#include "editor/program.h"

namespace glim2 {

void RingWriteFailure(Program& program, std::uint8_t status);
// The prompt-row text (code page 866) of a drive that refuses every write
// with this status; empty for any other status.
std::string RefusalNotice(std::uint8_t status);

}  // namespace glim2
