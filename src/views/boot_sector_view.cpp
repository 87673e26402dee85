/*
 * The view takes the program and returns without changing it.
 */
#include "views/boot_sector_view.h"

namespace glim2 {

void BootSectorView(Program& program) { (void)program; }

}  // namespace glim2
