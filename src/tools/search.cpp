/*
 * Takes the program and the flag and returns, changing neither.
 */
#include "tools/search.h"

namespace glim2 {

void StartSearch(Program& program, bool again) { (void)program; (void)again; }

}  // namespace glim2
