# The terminal under stress: standard streams closed or at their end, a
# window that shrinks and grows while the user types, bursts of keys, SIGTERM,
# SIGHUP and SIGPIPE while editing, a terminal closed under glim2, signals and
# the end of input during a long search. Every time the drive holds exactly
# what the user wrote, the terminal comes back as it was, and glim2 neither
# loses keys nor spins.
. "$(dirname "$0")/terminal_lib.sh" "$1"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
same_image() { cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "$1: the image changed"; }

# expect_written NAME OFFSET HEX: the image is the original with these bytes
# at OFFSET, and becomes the new original.
expect_written() {
  python3 - "$WORK/disk.img" "$WORK/original.img" "$2" "$3" "$1" <<'EOP'
import sys
got = open(sys.argv[1], "rb").read()
want = bytearray(open(sys.argv[2], "rb").read())
data = bytes.fromhex(sys.argv[4])
want[int(sys.argv[3]):int(sys.argv[3]) + len(data)] = data
if got != bytes(want):
    diff = [i for i in range(len(want)) if got[i] != want[i]]
    sys.exit(f"FAIL: {sys.argv[5]}: the image differs at {diff[:8]}")
EOP
  cp "$WORK/disk.img" "$WORK/original.img"
}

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
wait_raw_terminal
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

# ms_between FILE FILE: the time from the first stamp (date +%s%N) to the second.
ms_between() { echo $(( ($(cat "$WORK/$2") - $(cat "$WORK/$1")) / 1000000 )); }

# Input from a pipe that stays open, then closes: glim2 waits idle, then ends.
# The writer closes the pipe when the file close-pipe appears.
close_after() { echo "while [ ! -f close-pipe ]; do sleep 0.05; done; date +%s%N >closed"; }
start_glim2_fresh 80x25 "($(close_after)) | GLIM2_DRIVE_80=disk.img glim2_ 2>stderr; code=\${PIPESTATUS[1]}; date +%s%N >ended; (exit \$code)"
wait_for "Сектор: 00000000"
expect_idle "$(glim2_pid)" "waiting on an open pipe"
touch "$WORK/close-pipe"
code=$(wait_exit)
[ "$code" = 1 ] || fail "pipe closed: exit code $code"
took=$(ms_between closed ended)
(( took < 2000 )) || fail "pipe closed: glim2 took $took ms to end"
grep -qF "glim2: ввод закончился" "$WORK/stderr" || fail "pipe closed: no message"

start_glim2_fresh 80x25 'date +%s%N >started; GLIM2_DRIVE_80=disk.img glim2_ </dev/null 2>stderr; code=$?; date +%s%N >ended; (exit $code)'
[ "$(wait_exit)" = 1 ] || fail "end of input: exit code"
took=$(ms_between started ended)
(( took < 2000 )) || fail "end of input: glim2 took $took ms to end"
expect_same_terminal "end of input"
same_image "end of input"

# --- A window that shrinks and grows while the user types hex digits. ---
# expect_intact NAME: all 25 rows of the sector screen are there (title,
# rulers, the dump rows with consecutive offsets, the help).
expect_intact() {
  settled_screen | python3 -c '
import sys
rows = [line.rstrip("\n") for line in sys.stdin][:25]
rows += [""] * (25 - len(rows))
ruler = "────────0──1──2──3────4──5──6──7────8──9──A──B────C──D──E──F───0123456789ABCDEF─"
top = int(rows[2][1:5], 16) if rows[2][1:5].isalnum() else -1
bad = [n + 1 for n, r in enumerate(rows) if not (
    r[1:].startswith("Сектор: ") if n == 0 else r == ruler if n in (1, 22) else
    r.startswith(" F1-Помощь") if n == 23 else r.startswith(" F5-Сектор") if n == 24 else
    r.startswith(" %04X: " % (top + 16 * (n - 2))) and len(r) >= 63)]
if bad:
    sys.exit("rows %s are broken:\n" % bad + "\n".join(rows))
' || fail "$1: the screen is not whole"
}

# dump_start HEX: how dump row 3 begins when the sector begins with these bytes.
dump_start() {
  python3 -c 'import sys; b = [sys.argv[1][i:i + 2].upper() for i in range(0, min(32, len(sys.argv[1])), 2)]
print(" 0000: " + " - ".join(" ".join(b[g:g + 4]) for g in range(0, len(b), 4)))' "$1"
}

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for "Сектор: 00000000"
keys F4 1 2
wait_for "*Сектор: 00000000"
pane=$(tmux_ display -p -t 0 '#{pane_id}')
# One column short, one row short, then half the window taken by a new pane:
# each time the digits typed meanwhile land once the window is whole again.
typed=12
for step in "resize-window -x 79 -y 25" "resize-window -x 80 -y 24" "split-window -v -d sleep 600"; do
  tmux_ ${step%% *} -t "$pane" ${step#* }
  wait_for "Окно меньше 80x25"
  keys -t "$pane" 3 4
  typed+=34
  sleep 0.3
  screen_text | grep -qF "Сектор:" && fail "$step: the screen was drawn into a small window"
  if [[ $step == split* ]]; then tmux_ kill-pane -a -t "$pane"; else tmux_ resize-window -t "$pane" -x 80 -y 25; fi
  wait_row 3 "$(dump_start "$typed")"
  expect_intact "$step"
done
# A storm of sizes with a digit typed at each.
for digit in 5 6 7 8 9 a b c d e f 0; do
  tmux_ resize-window -t "$pane" -x $((60 + RANDOM % 20)) -y $((15 + RANDOM % 10))
  keys -t "$pane" $digit
  tmux_ resize-window -t "$pane" -x 80 -y 25
done
typed+=56789ABCDEF0
wait_row 3 "$(dump_start "$typed")"
expect_intact "storm"
# Shrunk and grown again while glim2 is busy (stopped here): it sees one
# change of size back to 80x25 and must still draw the screen anew.
whole=$(settled_screen)
pid=$(glim2_pid)
# tty_size ROWS COLUMNS: until the terminal glim2 reads has that size (tmux
# hands a new size to the terminal some time after the command).
tty_size() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    [ "$(stty size -F "$(pane_tty)")" = "$1 $2" ] && return 0
    sleep 0.05
  done
  fail "the terminal never became $2x$1"
}
kill -STOP "$pid"
tmux_ resize-window -t "$pane" -x 40 -y 10
tty_size 10 40
tmux_ resize-window -t "$pane" -x 80 -y 25
tty_size 25 80
kill -CONT "$pid"
for i in $(seq 1 "$WAIT_STEPS"); do [ "$(screen_text)" = "$whole" ] && break; sleep 0.05; done
[ "$(settled_screen)" = "$whole" ] || { screen_text >&2; fail "the screen was not drawn anew after the window grew back"; }
write_sector 00000000
keys F10
[ "$(wait_exit)" = 0 ] || fail "resize: exit code"
expect_same_terminal "resize"
expect_written resize 0 "$typed"

# A burst of 1024 hex digits (a whole sector) typed into a small window: all
# wait, then all land once it grows.
digits=$(python3 -c 'import random; random.seed(7); print("".join(random.choice("0123456789abcdef") for _ in range(1024)))')
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for "Сектор: 00000000"
keys C-PageDown F4
wait_for "Сектор: 00000001"
tmux_ resize-window -t 0 -x 70 -y 20
wait_for "Окно меньше 80x25"
keys -l "$digits"
sleep 0.5
tmux_ resize-window -t 0 -x 80 -y 25
last=${digits: -2}
wait_row 1 "Адрес 01FF: ${last^^}"
expect_intact "burst"
write_sector 00000001
keys F10
[ "$(wait_exit)" = 0 ] || fail "burst: exit code"
expect_written burst 512 "$digits"

# --- SIGTERM and SIGHUP while editing: nothing written, terminal restored. ---
for signal in TERM:143 HUP:129; do
  start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
  wait_for "Сектор: 00000000"
  keys C-PageDown C-PageDown F4 a b c
  wait_row 3 " 0000: AB C2 02 02"
  kill -"${signal%:*}" "$(glim2_pid)"
  code=$(wait_exit)
  same_image "SIG${signal%:*} while editing"
  [ "$code" = "${signal#*:}" ] || fail "SIG${signal%:*} while editing gave $code"
  expect_same_terminal "SIG${signal%:*} while editing"
done

# The screen goes into a pipe whose reader ends: SIGPIPE, the terminal that
# gives the keys is restored all the same.
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_ | head -c 100 >/dev/null; echo ${PIPESTATUS[0]} >pipe-status'
glim2_pid >/dev/null
wait_raw_terminal
keys F4 1
wait_exit >/dev/null
code=$(cat "$WORK/pipe-status")
same_image "SIGPIPE"
[ "$code" = 141 ] || fail "SIGPIPE gave $code"
expect_same_terminal "SIGPIPE"

# The terminal closed under glim2 (the pane killed) while editing: glim2 ends
# by the hangup, or by the end of its input, and writes nothing.
start_glim2_fresh 80x25 '(trap "" HUP; GLIM2_DRIVE_80=disk.img glim2_; echo $? >hangup-status)'
wait_for "Сектор: 00000000"
keys F4 d e f
wait_row 3 " 0000: DE F4 34 34"
pid=$(glim2_pid)
tmux_ kill-pane -t 0
for i in $(seq 1 "$WAIT_STEPS"); do [ -f "$WORK/hangup-status" ] && break; sleep 0.05; done
[ -f "$WORK/hangup-status" ] || fail "glim2 still runs a minute after its terminal closed"
code=$(cat "$WORK/hangup-status")
[ "$code" = 129 ] || [ "$code" = 1 ] || fail "the closed terminal gave exit code $code"
same_image "terminal closed"

# --- SIGTERM and SIGHUP during a long search, over 64 GiB of holes. ---
# fingerprint FILE: its size, where its data lies and what the data is.
fingerprint() {
  python3 - "$1" <<'EOP2'
import hashlib, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
size = os.fstat(fd).st_size
digest = hashlib.sha256()
at = 0
while at < size:
    try:
        start = os.lseek(fd, at, os.SEEK_DATA)
    except OSError:
        break
    end = os.lseek(fd, start, os.SEEK_HOLE)
    digest.update(f"{start}-{end}:".encode())
    digest.update(os.pread(fd, end - start, start))
    at = end
print(size, digest.hexdigest())
EOP2
}
truncate -s 64G "$WORK/disk.img"
allocated=$(du -k "$WORK/disk.img" | cut -f1)
if (( allocated > 1024 )); then
  echo "the file system keeps no holes: search under signals skipped" >&2
  echo "terminal stress: ok, without the search under signals"
  exit 77
fi
# The holes of the sparse file itself are passed over at once: the long
# search reads it through nbdkit with its map hidden, as a drive without a
# map is read.
if ! command -v nbdkit >/dev/null 2>&1; then
  echo "nbdkit missing: search under signals skipped" >&2
  echo "terminal stress: ok, without the search under signals"
  exit 77
fi
# A server of its own for every run: one whose client was killed may take
# seconds to answer the next.
NBDKIT_PID=
stop_nbdkit() {
  if [ -n "$NBDKIT_PID" ]; then kill "$NBDKIT_PID" 2>/dev/null || true; wait "$NBDKIT_PID" 2>/dev/null || true; fi
  NBDKIT_PID=
}
trap 'stop_nbdkit; cleanup' EXIT
serve_hidden() {  # sets $drive
  stop_nbdkit
  local socket=$WORK/nbd-$RANDOM.sock
  nbdkit -U "$socket" -f --exit-with-parent --filter=noextents file "$WORK/disk.img" 2>>"$WORK/nbdkit.log" &
  NBDKIT_PID=$!
  for i in $(seq 1 "$WAIT_STEPS"); do [ -S "$socket" ] && break; sleep 0.05; done
  [ -S "$socket" ] || fail "nbdkit did not start"
  drive="'nbd+unix:///?socket=$socket'"
}
before=$(fingerprint "$WORK/disk.img")
for signal in TERM:143 HUP:129; do
  serve_hidden
  start_glim2_fresh 80x25 "GLIM2_DRIVE_80=$drive glim2_"
  wait_for "Сектор: 00000000"
  keys F4 1 2 F7
  wait_for "Строка для поиска"
  keys "needle" Enter
  for i in $(seq 1 "$WAIT_STEPS"); do
    row 24 | grep -qE '^ [0-9A-F]{8} \(' && break
    sleep 0.05
  done
  row 24 | grep -qE '^ [0-9A-F]{8} \(' || fail "SIG${signal%:*}: the search shows no progress"
  kill -"${signal%:*}" "$(glim2_pid)"
  code=$(wait_exit)
  [ "$(fingerprint "$WORK/disk.img")" = "$before" ] || fail "SIG${signal%:*} during the search: the image changed"
  [ "$code" = "${signal#*:}" ] || fail "SIG${signal%:*} during the search gave $code"
  expect_same_terminal "SIG${signal%:*} during the search"
done

# The input ends during the search (a pipe that gave F7, the text and Enter):
# the scan stops and glim2 ends at once.
serve_hidden
rm -f "$WORK/close-pipe"
start_glim2_fresh 80x25 "(printf '\\033[18~needle\\r'; $(close_after)) | GLIM2_DRIVE_80=$drive glim2_ 2>stderr; code=\${PIPESTATUS[1]}; date +%s%N >ended; (exit \$code)"
for i in $(seq 1 "$WAIT_STEPS"); do
  row 24 | grep -qE '^ [0-9A-F]{8} \(' && break
  sleep 0.05
done
row 24 | grep -qE '^ [0-9A-F]{8} \(' || fail "piped search: no progress shown"
touch "$WORK/close-pipe"
code=$(wait_exit)
[ "$code" = 1 ] || fail "input ended during the search: exit code $code"
took=$(ms_between closed ended)
(( took < 2000 )) || fail "input ended during the search: glim2 took $took ms to end"
[ "$(fingerprint "$WORK/disk.img")" = "$before" ] || fail "input ended during the search: the image changed"

echo "terminal stress: ok"
