/*
 * DirectoryView returns at once and leaves the program state as it is.
 */
#include "views/directory_view.h"

namespace glim2 {

void DirectoryView(Program& program) { (void)program; }

}  // namespace glim2
