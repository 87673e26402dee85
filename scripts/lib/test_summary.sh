# shellcheck shell=bash
# The tally of scripts/test: the results of ctest runs and fuzz runs, summed
# up in one last line "glim2: N passed, M failed" that CI reads.
GLIM2_PASSED=0
GLIM2_FAILED=0
GLIM2_SKIPPED=()

# count_ctest LOG STATUS LABEL: adds one ctest run from its output and exit
# status. Each test has one line "N/M Test #K: name .... Passed" (or
# ***Failed, ***Skipped, ***Timeout, ***Exception, ***Not Run).
count_ctest() {
  local results p s f
  results=$(grep -E '^ *[0-9]+/[0-9]+ +Test +#[0-9]+: ' "$1" || true)
  p=$(grep -cE ' Passed +[0-9.]+ sec$' <<<"$results" || true)
  s=$(grep -cE '\*\*\*Skipped ' <<<"$results" || true)
  f=$(($(grep -c . <<<"$results" || true) - p - s))
  # A run that fails without a test line of its own (none found) still fails.
  if [ "$2" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  GLIM2_PASSED=$((GLIM2_PASSED + p))
  GLIM2_FAILED=$((GLIM2_FAILED + f))
  mapfile -t -O "${#GLIM2_SKIPPED[@]}" GLIM2_SKIPPED < <(grep -E '\*\*\*Skipped ' <<<"$results" |
    sed -E "s/^.*Test +#[0-9]+: ([^ ]+) .*/\1 ($3)/")
}

# count_fuzz LOG STATUS: adds the fuzz runs, one line "fuzz: NAME passed" or
# "fuzz: NAME failed" each; a failure before any target ran counts once.
count_fuzz() {
  local p f
  p=$(grep -cE '^fuzz: [^ ]+ passed$' "$1" || true)
  f=$(grep -cE '^fuzz: [^ ]+ failed$' "$1" || true)
  if [ "$2" != 0 ] && [ "$f" = 0 ]; then f=1; fi
  GLIM2_PASSED=$((GLIM2_PASSED + p))
  GLIM2_FAILED=$((GLIM2_FAILED + f))
}

# count_failure: one step that failed on its own, such as a build.
count_failure() { GLIM2_FAILED=$((GLIM2_FAILED + 1)); }

# print_summary: the skipped tests, then the last line; true when nothing failed.
print_summary() {
  if [ ${#GLIM2_SKIPPED[@]} -gt 0 ]; then
    echo "glim2: ${#GLIM2_SKIPPED[@]} skipped (a tool or root is missing): ${GLIM2_SKIPPED[*]}"
  fi
  echo "glim2: $GLIM2_PASSED passed, $GLIM2_FAILED failed"
  [ "$GLIM2_FAILED" = 0 ]
}
