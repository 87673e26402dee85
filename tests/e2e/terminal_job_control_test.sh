# Stopped from outside (SIGTSTP), glim2 gives the terminal back as it was;
# continued (SIGCONT), it takes the full screen again, redraws it and goes on
# with the edit it was in. SIGQUIT restores the terminal before it ends glim2.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for "Сектор: 00000000"
keys F4 4              # hex editing: the high digit of byte 0, now 40h
wait_for "Адрес 0000: 40"
pid=$(glim2_pid)
raw=$(stty -a -F "$(pane_tty)")

kill -TSTP "$pid"
for i in $(seq 1 100); do
  [ "$(awk '{print $3}' "/proc/$pid/stat")" = T ] && break
  sleep 0.05
done
[ "$(awk '{print $3}' "/proc/$pid/stat")" = T ] || { echo "FAIL: glim2 did not stop" >&2; exit 1; }
stopped=$(stty -a -F "$(pane_tty)")
if [ "$stopped" != "$(cat "$WORK/before")" ]; then
  echo "FAIL: the terminal of a stopped glim2 is not as it was" >&2
  diff <(cat "$WORK/before") <(echo "$stopped") >&2
  exit 1
fi
if screen_text | grep -qF "Сектор:"; then echo "FAIL: the full screen stayed while stopped" >&2; exit 1; fi

tmux_ send-keys -t 0 -l "x"  # typed while stopped: waits in the terminal's input
kill -CONT "$pid"
wait_for "Сектор: 00000000"
wait_for "Адрес 0000: 40"
[ "$(stty -a -F "$(pane_tty)")" = "$raw" ] || { echo "FAIL: raw mode not taken back" >&2; exit 1; }
keys 2                 # the edit goes on: the low digit of byte 0, now 42h
wait_for "Адрес 0001:"
write_sector 00000000
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: F10 after the stop" >&2; exit 1; }
expect_same_terminal "stop and continue"
python3 - "$WORK/disk.img" "$WORK/original.img" <<'EOP'
import sys
now, before = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
expected = bytearray(before)
expected[0] = 0x42
sys.exit(0 if now == bytes(expected) else "FAIL: the image is not the edited one")
EOP

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for "Сектор: 00000000"
kill -QUIT "$(glim2_pid)"
code=$(wait_exit)
[ "$code" = 131 ] || { echo "FAIL: SIGQUIT gave exit code $code" >&2; exit 1; }
expect_same_terminal "SIGQUIT"
echo "job control: ok"
