/*
 * All three functions take the program and return without touching it.
 */
#include "tools/cluster_navigation.h"

namespace glim2 {

void GoToCluster(Program& program) { (void)program; }
void GoToFatEntry(Program& program) { (void)program; }
void FollowFatChain(Program& program) { (void)program; }

}  // namespace glim2
