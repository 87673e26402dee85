# Shared by the long-name terminal tests, after terminal_lib.sh: F2 in a view
# on a file whose name is as long as its file system allows.

# upper_rows: rows 1 to 23 of the screen once it has settled.
upper_rows() { settled_screen | sed -n '1,23p'; }

# expect_upper_rows WHAT ROWS: rows 1 to 23 are ROWS still.
expect_upper_rows() {
  local now
  now=$(upper_rows)
  [ "$now" = "$2" ] || {
    echo "FAIL ($1): rows 1 to 23 changed" >&2
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$now") >&2
    screen_text >&2
    exit 1
  }
}

# save_long_name WHAT HOSTNAME SOURCE: in the view shown, with its file
# selected, F2 asks for the name on row 24 with the name shortened in its
# middle ("~"), Enter saves under the whole name, and the report keeps to the
# prompt rows: rows 1 to 23 stay as they were throughout. The saved file is
# SOURCE byte for byte. In the view F10 then does nothing: F2 after it asks
# again, and "*" declines.
save_long_name() {
  local what=$1 host=$2 source=$3 before
  before=$(upper_rows)
  keys F2
  wait_row 24 "Сохранить файл в ["
  expect_row 24 "~"
  expect_upper_rows "$what: F2" "$before"
  [ -z "$(row 25 | tr -d ' ')" ] || { echo "FAIL ($what): row 25 holds more than the typed line" >&2; screen_text >&2; exit 1; }
  keys Enter
  wait_for "Сохранено "
  expect_upper_rows "$what: Enter" "$before"
  local i
  for i in $(seq 1 200); do [ -f "$WORK/$host" ] && break; sleep 0.05; done
  cmp "$source" "$WORK/$host" || { echo "FAIL ($what): the saved file differs" >&2; exit 1; }
  [ -z "$(find "$WORK" -maxdepth 1 -name '*.part')" ] || { echo "FAIL ($what): a .part file stayed" >&2; exit 1; }
  rm -f "$WORK/$host"
  keys F10 F2
  wait_row 24 "Сохранить файл в ["
  expect_upper_rows "$what: F10 in the view" "$before"
  keys -l '*'
  keys Enter
}

# leave: Esc out of the view, F10, exit code 0.
leave() {
  keys Escape
  wait_for "F1-Помощь"
  keys F10
  local code
  code=$(wait_exit)
  [ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
}
