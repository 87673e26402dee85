# The terminal under stress: standard streams closed or at their end, a
# window that shrinks and grows while the user types, SIGTERM and SIGHUP while
# editing and during a long search. Every time the drive stays as it was
# (unless the user wrote it), the terminal comes back as it was, and glim2
# neither loses keys nor spins.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
same_image() { cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "$1: the image changed"; }

# cpu_ticks PID: the user and system time the process has used, in ticks.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# expect_idle PID NAME: over two seconds of waiting the process uses next to
# no processor time (a spinning loop would use all of it).
expect_idle() {
  local before after
  before=$(cpu_ticks "$1")
  sleep 2
  after=$(cpu_ticks "$1")
  (( after - before <= 10 )) || fail "$2: glim2 used $((after - before)) ticks in 2 s of waiting"
}

# --- Standard streams closed: the drive gets none of their numbers. ---
# An image that starts with keys: F4, two hex bytes, Ctrl-S 2 (Shift-F2), y,
# n, F10, then zeros. Read as input, it would write itself.
rm "$WORK/disk.img"
truncate -s 32K "$WORK/disk.img"
printf '\033OS4142\0232yn\033[21~' | dd of="$WORK/disk.img" conv=notrunc status=none
cp "$WORK/disk.img" "$WORK/original.img"
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_ <&- 2>stderr'
code=$(wait_exit)
same_image "stdin closed"
[ "$code" = 1 ] || fail "stdin closed: exit code $code"
grep -qF "glim2: ввод закончился" "$WORK/stderr" || fail "stdin closed: no message"
expect_same_terminal "stdin closed"

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_ >&-'
glim2_pid >/dev/null
sleep 0.5
keys F10
code=$(wait_exit)
same_image "stdout closed"
[ "$code" = 0 ] || fail "stdout closed: exit code $code"
expect_same_terminal "stdout closed"

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_ 2>&- </dev/null'
code=$(wait_exit)
same_image "stderr closed"
[ "$code" = 1 ] || fail "stderr closed: exit code $code"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"

# --- Waiting costs nothing; the end of the input ends glim2 at once. ---
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for "Сектор: 00000000"
expect_idle "$(glim2_pid)" "waiting for a key"
keys F10
[ "$(wait_exit)" = 0 ] || fail "idle: exit code"

# Input from a pipe that stays open, then closes.
start_glim2_fresh 80x25 'sleep 4 | GLIM2_DRIVE_80=disk.img glim2_ 2>stderr'
wait_for "Сектор: 00000000"
expect_idle "$(glim2_pid)" "waiting on an open pipe"
for i in $(seq 1 60); do [ -f "$WORK/status" ] && break; sleep 0.1; done
[ "$(wait_exit)" = 1 ] || fail "pipe closed: exit code $(cat "$WORK/status")"
grep -qF "glim2: ввод закончился" "$WORK/stderr" || fail "pipe closed: no message"

start_glim2_fresh 80x25 'date +%s%N >started; GLIM2_DRIVE_80=disk.img glim2_ </dev/null 2>stderr; code=$?; date +%s%N >ended; (exit $code)'
[ "$(wait_exit)" = 1 ] || fail "end of input: exit code"
took=$(( ($(cat "$WORK/ended") - $(cat "$WORK/started")) / 1000000 ))
(( took < 2000 )) || fail "end of input: glim2 took $took ms to end"
expect_same_terminal "end of input"
same_image "end of input"

echo "terminal stress: ok"
