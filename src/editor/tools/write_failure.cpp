#include "editor/tools/write_failure.h"

#include "base/cp866.h"

namespace glim2 {

void RingWriteFailure(Program& program, std::uint8_t status) {
  Bell(program);
  if (status == kStatusInUse)
    program.notice = "Диск занят системой: запись запрещена"_dos;
  else if (status == kStatusWriteProtected)
    program.notice = "Диск открыт только для чтения"_dos;
}

}  // namespace glim2
