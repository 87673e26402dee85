# Every way out leaves the terminal as it was: F10 and Alt-X (exit code 0,
# the usage lines on the normal screen), Ctrl-C (255 and "^C"), SIGTERM and
# SIGHUP (the signal's status), the end of the input (1).
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"

# run_case NAME COMMAND-LINE: a fresh session; stty before and after it.
run_case() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/status" "$WORK/before" "$WORK/after"
  start_glim2 80x25 "echo before-glim2; stty -a >before; $2; code=\$?; stty -a >after; (exit \$code)"
}


check_usage_on_main_screen() {
  wait_for "Вызов: glim2 <номер_устройства>"
  expect_row 1 "before-glim2"          # the main screen is back, with what stood on it
  expect_row 2 "ГЛИМ v2.1"
  expect_row 6 '        HDD1 - "glim2 $81"'
  if screen_text | grep -qF "Сектор:"; then echo "FAIL ($1): sector screen left behind" >&2; exit 1; fi
}

for key in F10 M-x; do
  run_case "$key" 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
  wait_for "Сектор: 00000000"
  keys "$key"
  [ "$(wait_exit)" = 0 ] || { echo "FAIL: $key exit code" >&2; exit 1; }
  check_usage_on_main_screen "$key"
  expect_same_terminal "$key"
done

run_case ctrl-c 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_for "Сектор: 00000000"
keys F4 C-c
[ "$(wait_exit)" = 255 ] || { echo "FAIL: Ctrl-C exit code" >&2; exit 1; }
expect_row 2 "^C"
expect_same_terminal ctrl-c

for signal in TERM:143 HUP:129 INT:255; do
  # The subshell records its pid and becomes glim2.
  run_case "$signal" '(echo $BASHPID >glim2.pid; GLIM2_DRIVE_80=disk.img exec "$GLIM2")'
  wait_for "Сектор: 00000000"
  pid=$(cat "$WORK/glim2.pid")
  [ -n "$pid" ] || { echo "FAIL: no glim2 process" >&2; exit 1; }
  kill -"${signal%:*}" "$pid"
  code=$(wait_exit)
  [ "$code" = "${signal#*:}" ] || { echo "FAIL: SIG${signal%:*} gave $code" >&2; exit 1; }
  expect_same_terminal "$signal"
  if screen_text | grep -qF "Сектор:"; then echo "FAIL (SIG${signal%:*}): alternate screen left on" >&2; exit 1; fi
done

run_case end-of-input 'GLIM2_DRIVE_80=disk.img "$GLIM2" </dev/null'
[ "$(wait_exit)" = 1 ] || { echo "FAIL: end of input exit code" >&2; exit 1; }
wait_for "glim2: ввод закончился"
expect_same_terminal end-of-input
echo "terminal exits: ok"
