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
tmux_() { tmux -L "$SOCKET" "$@"; }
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
  tmux_ new-session -d -x "$columns" -y "$rows" -c "$WORK" \
    "cd '$WORK' && LANG=C.UTF-8 GLIM2='$GLIM2' bash run.sh"
}

screen_text() { tmux_ capture-pane -p -t 0; }

# wait_for TEXT: up to 10 s for the text to appear on the screen.
wait_for() {
  local i
  for i in $(seq 1 200); do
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
  for i in $(seq 1 200); do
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
