/*
 * Picks the fixed Russian message for a refused file by comparing the refusal with each known
 * kind.
 */
#include "editor/tools/refusal_text.h"

#include "base/cp866.h"

namespace glim2 {

// A kind without its own line here falls through to the empty text, which reads as no refusal.
std::string RefusalText(FileRefusal refusal) {
  if (refusal == FileRefusal::kNotAFile) return "Не обычный файл (устройство, канал или сокет): отказано"_dos;
  if (refusal == FileRefusal::kForeignLink) return "Ссылка чужого пользователя в общей папке: отказано"_dos;
  if (refusal == FileRefusal::kDriveFile) return "Файл открытого диска: отказано"_dos;
  if (refusal == FileRefusal::kForeignFile) return "Файл чужого пользователя в общей папке: отказано"_dos;
  return {};
}

}  // namespace glim2
