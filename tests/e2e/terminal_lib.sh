# Shared by the terminal tests: glim2 in a detached tmux session of its own
# server, keys sent by name, the screen read back with capture-pane.
#   . terminal_lib.sh "$1"   (the path of glim2)
set -euo pipefail
GLIM2=$(readlink -f "$1")
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux missing: terminal tests skipped" >&2
  exit 77
fi
WORK=$(mktemp -d)
SOCKET="glim2-e2e-$$"
# kill-server returns before the server has gone: a new session asked of it
# meanwhile fails ("server exited unexpectedly"), so it waits for the process.
tmux_() {
  [ "${1:-}" = kill-server ] || { tmux -L "$SOCKET" "$@"; return; }
  local pid i
  pid=$(tmux -L "$SOCKET" display -p '#{pid}' 2>/dev/null) || pid=
  tmux -L "$SOCKET" kill-server || return
  [ -n "$pid" ] || return 0
  for i in $(seq 1 "$WAIT_STEPS"); do
    [ -e "/proc/$pid" ] && [ "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" != Z ] || return 0
    sleep 0.05
  done
}
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_glim2 COLUMNSxROWS COMMAND: the command runs in a shell that records
# the exit code in $WORK/status and then waits, so the screen stays readable.
start_glim2() {
  local columns=${1%x*} rows=${1#*x}
  shift
  printf '%s\n' "$*" >"$WORK/run.sh"
  cat >>"$WORK/run.sh" <<'EOS'
echo "exit code $?" >status.tmp && mv status.tmp status
exec sleep 600
EOS
  # A server that is still ending (its last pane closed) refuses the first try.
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    tmux_ new-session -d -x "$columns" -y "$rows" -c "$WORK" \
      "cd '$WORK' && LANG=C.UTF-8 GLIM2='$GLIM2' bash run.sh" 2>"$WORK/tmux.err" && return 0
    grep -qF "server exited unexpectedly" "$WORK/tmux.err" || break
    sleep 0.05
  done
  cat "$WORK/tmux.err" >&2
  exit 1
}

screen_text() { tmux_ capture-pane -p -t 0; }

# Every wait below polls every 50 ms for up to a minute: a machine whose cores
# are all busy may take seconds for what an idle one does at once.
WAIT_STEPS=1200

# wait_for TEXT: until the text appears on the screen.
wait_for() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    if screen_text | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: screen never showed: $1" >&2
  screen_text >&2
  exit 1
}

# row N: line N (from 1) of the screen.
row() { screen_text | sed -n "${1}p"; }

expect_row() {
  local got
  got=$(row "$1")
  if [[ "$got" != *"$2"* ]]; then
    echo "FAIL: row $1 is '$got', expected to contain '$2'" >&2
    screen_text >&2
    exit 1
  fi
}

keys() { tmux_ send-keys -t 0 "$@"; }

# wait_exit: the exit code of glim2 once it has ended.
wait_exit() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    if [ -f "$WORK/status" ]; then sed 's/exit code //' "$WORK/status"; return 0; fi
    sleep 0.05
  done
  echo "FAIL: glim2 did not end" >&2
  screen_text >&2
  exit 1
}

still_running() {
  if [ -f "$WORK/status" ]; then
    echo "FAIL: glim2 ended: $(cat "$WORK/status")" >&2
    screen_text >&2
    exit 1
  fi
}

# A 64-sector image, sector n filled with the byte n (sector 0 with 00h-1Fh).
make_image() {
  python3 - "$1" <<'EOP'
import sys
data = bytearray()
for n in range(64):
    data += bytes(range(32)) * 16 if n == 0 else bytes([n]) * 512
open(sys.argv[1], "wb").write(data)
EOP
}

# start_glim2_recorded COLUMNSxROWS FILE COMMAND: as start_glim2, and every
# byte the command writes to the terminal is appended to FILE (the pipe is in
# place before the command starts).
start_glim2_recorded() {
  local size=$1 file=$2
  shift 2
  # An earlier recording's mark would let the command start before its pipe.
  rm -f "$WORK/recording"
  start_glim2 "$size" "while [ ! -f recording ]; do sleep 0.02; done; $*"
  tmux_ pipe-pane -o -t 0 "cat >>'$file'"
  touch "$WORK/recording"
}

# expect_bells FILE NAME COUNT: COUNT more BEL bytes than at the last check
# arrive in the recorded FILE, and no more follow. A new recording starts
# with BELLS_CHECKED=0.
BELLS_CHECKED=0
expect_bells() {
  local i got
  for i in $(seq 1 "$WAIT_STEPS"); do
    (( $(tr -cd '\007' <"$1" | wc -c) >= BELLS_CHECKED + $3 )) && break
    sleep 0.05
  done
  sleep 0.5  # time for a bell too many to arrive
  got=$(( $(tr -cd '\007' <"$1" | wc -c) - BELLS_CHECKED ))
  (( got == $3 )) || { echo "FAIL: $2: $got bells, expected $3" >&2; screen_text >&2; exit 1; }
  BELLS_CHECKED=$(( BELLS_CHECKED + got ))
}

# wait_row N TEXT: until row N contains the text.
wait_row() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    if [[ "$(row "$1")" == *"$2"* ]]; then return 0; fi
    sleep 0.05
  done
  echo "FAIL: row $1 never showed: $2" >&2
  screen_text >&2
  exit 1
}

# settled_screen: the screen once two captures 50 ms apart agree.
settled_screen() {
  local last now i
  last=$(screen_text)
  for i in $(seq 1 "$WAIT_STEPS"); do
    sleep 0.05
    now=$(screen_text)
    if [ "$now" = "$last" ]; then printf '%s\n' "$now"; return 0; fi
    last=$now
  done
  echo "FAIL: the screen never settled" >&2
  exit 1
}

# start_glim2_fresh COLUMNSxROWS COMMAND: a new server and session whose shell
# keeps `stty -a` from before the command in $WORK/before and from after it in
# $WORK/after. In the command, `glim2_ ARGS` runs glim2 with its pid recorded.
start_glim2_fresh() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/status" "$WORK/before" "$WORK/after" "$WORK/glim2.pid"
  local size=$1
  shift
  start_glim2 "$size" 'glim2_() { (echo $BASHPID >glim2.pid; exec "$GLIM2" "$@"); }; stty -a >before;' \
    "$*; code=\$?; stty -a >after; (exit \$code)"
}

# glim2_pid: the pid recorded by as_glim2, once it is there.
glim2_pid() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    if [ -s "$WORK/glim2.pid" ]; then cat "$WORK/glim2.pid"; return 0; fi
    sleep 0.05
  done
  echo "FAIL: no glim2 process" >&2
  exit 1
}

# expect_same_terminal NAME: the terminal settings after the run are those before.
expect_same_terminal() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do [ -f "$WORK/after" ] && break; sleep 0.05; done
  cmp -s "$WORK/before" "$WORK/after" || {
    echo "FAIL ($1): the terminal settings differ" >&2
    diff "$WORK/before" "$WORK/after" >&2
    exit 1
  }
}

pane_tty() { tmux_ display -p -t 0 '#{pane_tty}'; }

# wait_raw_terminal: until the terminal of pane 0 has left canonical input,
# as glim2 leaves it before it reads a key; for a glim2 that draws nothing.
wait_raw_terminal() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    stty -a -F "$(pane_tty)" | grep -qw -- -icanon && return 0
    [ -f "$WORK/status" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the terminal never left canonical input" >&2
  exit 1
}

# wait_file FILE TEXT: until FILE holds the text (what tmux pipes into a
# recording arrives there some time after the screen shows it).
wait_file() {
  local i
  for i in $(seq 1 "$WAIT_STEPS"); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "FAIL: $1 never held: $2" >&2
  exit 1
}

# go_to_sector NUMBER SECTOR: F5 with NUMBER typed, then on the sector (SECTOR
# as the title shows it, eight hex digits).
go_to_sector() {
  keys F5
  wait_for "Перейти на сектор:"
  keys -l "$1"
  keys Enter
  wait_for "Сектор: $2"
}

# save_sector: Shift-F2 and the two answers that write the sector.
save_sector() {
  keys S-F2
  wait_for "Действительно сохранить изменения? [Y]:"
  keys y
  wait_for "Отменить запись? [N]:"
  keys n
}

# write_sector SECTOR: save_sector, then back on the sector screen (SECTOR as
# the title shows it, eight hex digits).
write_sector() {
  save_sector
  wait_for " Сектор: $1"
}
