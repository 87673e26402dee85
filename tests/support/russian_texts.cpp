// The tests expect the Russian texts, whatever the locale of whoever runs
// them: the programs they start (glim2, glim2-undo) choose their language
// from the environment, so it says Russian before the first test runs.
// The tests of the language choice give their programs an environment of
// their own.
#include <cstdlib>

namespace {

const bool kRussianTexts = [] { return ::setenv("GLIM2_LANG", "ru", 1) == 0; }();

}  // namespace
