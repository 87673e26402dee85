/*
 * Both functions return at once and leave the program unchanged.
 */
#include "tools/sector_files.h"

namespace glim2 {

void SaveSectors(Program& program, bool askCount) { (void)program; (void)askCount; }
void LoadSectors(Program& program) { (void)program; }

}  // namespace glim2
