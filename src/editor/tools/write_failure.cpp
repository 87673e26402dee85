/*
 * Turns a failed write into a bell and at most one notice, with the status taking precedence over
 * the disk services' own reason.
 */
#include "editor/tools/write_failure.h"

#include "base/cp866.h"

namespace glim2 {

std::string RefusalNotice(std::uint8_t status) {
  if (status == kStatusInUse) return "Диск занят системой: запись запрещена"_dos;
  if (status == kStatusWriteProtected) return "Диск открыт только для чтения"_dos;
  return {};
}

void RingWriteFailure(Program& program, std::uint8_t status) {
  Bell(program);
  // When neither source has a text, the bell is the whole message.
  if (std::string refusal = RefusalNotice(status); !refusal.empty())
    program.notice = refusal;
  else if (std::string why = program.disk.WriteFailureNotice(); !why.empty())
    program.notice = Cp866FromUtf8(why);
}

}  // namespace glim2
