#include "views/mbr_view.h"

namespace glim2 {

void MbrView(Program& program) { (void)program; }

}  // namespace glim2
