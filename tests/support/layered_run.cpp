/*
 * Runs a newly built Program on the caller's console and drive, dropping the text it writes to
 * out.
 */
#include "support/layered_run.h"

#include <sstream>

#include "editor/program.h"
#include "editor/startup.h"

namespace glim2::test {

int RunWholeOn(ScriptedConsole& console, DiskServices& disk) {
  Program program(console, disk);
  std::ostringstream out;
  try {
    return RunProgram(program, out, ScreenSession{});
  } catch (const ScriptExhausted&) {
    return -1;
  }
}

}  // namespace glim2::test
