# The last line of scripts/test, which CI reads: real ctest runs of a small
# project with a passing, a failing, a skipping and a timed-out test, a run that
# finds no tests, and fuzz logs, summed up as "glim2: N passed, M failed".
set -euo pipefail
source_dir=${GLIM2_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
. "$source_dir/scripts/lib/test_summary.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v ctest >/dev/null || { echo "ctest missing: summary test skipped" >&2; exit 77; }

mkdir -p "$work/project" "$work/empty"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(tally NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "exit 0")
add_test(NAME also.passes COMMAND sh -c "exit 0")
add_test(NAME fails COMMAND sh -c "exit 3")
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME hangs COMMAND sh -c "sleep 20")
set_tests_properties(hangs PROPERTIES TIMEOUT 1)
CMAKE
echo 'project(none NONE)' >"$work/empty/CMakeLists.txt"
cmake -S "$work/project" -B "$work/project/build" >/dev/null
cmake -S "$work/empty" -B "$work/empty/build" >/dev/null

run_ctest() {
  local code=0
  ctest --test-dir "$1" -j 4 --no-tests=error >"$2" 2>&1 || code=$?
  echo "$code"
}
code=$(run_ctest "$work/project/build" "$work/one.log")
count_ctest "$work/one.log" "$code" normal
code=$(run_ctest "$work/project/build" "$work/two.log")
count_ctest "$work/two.log" "$code" sanitize
code=$(run_ctest "$work/empty/build" "$work/none.log")
count_ctest "$work/none.log" "$code" empty

printf '%s\n' "== fuzz_a" "fuzz_a: stat::number_of_executed_units: 10" "fuzz: fuzz_a passed" \
  "fuzz: fuzz_b failed" "fuzz: fuzz_c passed" >"$work/fuzz.log"
count_fuzz "$work/fuzz.log" 1
: >"$work/fuzz-build.log"  # the fuzz build broke before any target ran
count_fuzz "$work/fuzz-build.log" 1
count_failure                # a build that failed

summary=$(print_summary) && { echo "FAIL: failures left the status at 0" >&2; exit 1; }
expected="glim2: 2 skipped (a tool or root is missing): skips (normal) skips (sanitize)
glim2: 6 passed, 8 failed"
[ "$summary" = "$expected" ] || {
  printf 'FAIL: the summary is\n%s\nexpected\n%s\n' "$summary" "$expected" >&2
  exit 1
}

# All green: the same line, status 0.
GLIM2_PASSED=0 GLIM2_FAILED=0 GLIM2_SKIPPED=()
printf '%s\n' "fuzz: fuzz_a passed" >"$work/green.log"
count_fuzz "$work/green.log" 0
summary=$(print_summary) || { echo "FAIL: a green run ends with a failing status" >&2; exit 1; }
[ "$summary" = "glim2: 1 passed, 0 failed" ] || { echo "FAIL: green summary is '$summary'" >&2; exit 1; }
echo "test summary: ok"
