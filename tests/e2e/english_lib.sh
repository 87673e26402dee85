# Shared by the English screen tests, after terminal_lib.sh: each settled
# screen against the one stored in tests/e2e/english/.
EXPECTED=$GLIM2_SOURCE_DIR/tests/e2e/english

# expect_screen NAME [SED]: the settled screen, less what SED masks (what
# the making tools pick anew on every run), is the stored NAME.txt.
# GLIM2_WRITE_SCREENS=1 writes it instead (read each one before it is kept).
expect_screen() {
  expect_text "$1" "$(settled_screen | sed -e "${2:-}")"
}

# expect_text NAME TEXT: TEXT is the stored NAME.txt.
expect_text() {
  if [ "${GLIM2_WRITE_SCREENS:-}" = 1 ]; then
    printf '%s\n' "$2" >"$EXPECTED/$1.txt"
    return 0
  fi
  if ! diff -u "$EXPECTED/$1.txt" <(printf '%s\n' "$2") >"$WORK/diff"; then
    echo "FAIL: the $1 screen differs from $EXPECTED/$1.txt:" >&2
    cat "$WORK/diff" >&2
    exit 1
  fi
}
