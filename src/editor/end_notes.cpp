/*
 * Writes the closing notes to the given stream, each under its own condition, so a run with
 * nothing to tell prints no line.
 */
#include "editor/end_notes.h"

#include "base/visible_text.h"
#include "lang/catalog.h"

namespace glim2 {

void WriteEndNotes(std::ostream& err, const std::string& drivePath, const UndoDisk& disk,
                   const std::vector<std::string>& imageFiles) {
  for (const std::string& file : imageFiles)
    err << "glim2: " << VisibleText(drivePath) << ": uses " << VisibleText(file) << "\n";
  if (disk.WriteRefusal() == kStatusInUse)
    err << "glim2: " << VisibleText(drivePath) << Tr(" занят системой, поэтому открыт только для чтения\n");
  if (!disk.failure().empty()) err << Tr("glim2: запись на диск не сделана: ") << VisibleText(disk.failure()) << "\n";
  // A count of zero skips the line, so the undo file is named only when it has records to put
  // back.
  if (std::uint64_t records = disk.undoRecords())
    err << "glim2: undo: " << VisibleText(disk.undoFile()) << ", " << records << (records == 1 ? " record" : " records")
        << "; glim2-undo puts them back\n";
  err.flush();
}

}  // namespace glim2
