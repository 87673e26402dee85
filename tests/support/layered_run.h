// A whole program run on a drive that is a layer over another (the undo
// record over an image or the in-memory drive), start-up to the usage lines.
#pragma once
#include "disk/disk_services.h"
#include "term/scripted_console.h"

namespace glim2::test {

// The exit code, or -1 when the script ran out before F10 or Alt-X.
int RunWholeOn(ScriptedConsole& console, DiskServices& disk);

}  // namespace glim2::test
