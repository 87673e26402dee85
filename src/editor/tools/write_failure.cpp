#include "editor/tools/write_failure.h"

#include "base/cp866.h"

namespace glim2 {

void RingWriteFailure(Program& program, std::uint8_t status) {
  Bell(program);
  if (status == kStatusInUse)
    program.notice = "Диск занят системой: запись запрещена"_dos;
  else if (status == kStatusWriteProtected)
    program.notice = "Диск открыт только для чтения"_dos;
  else if (std::string why = program.disk.WriteFailureNotice(); !why.empty())
    program.notice = Cp866FromUtf8(why);
}

}  // namespace glim2
