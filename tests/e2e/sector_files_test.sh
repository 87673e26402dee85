#!/usr/bin/env bash
# F2 in a real terminal: glim2 runs in tmux on an image, saves sectors to
# files (one under a Russian name), and each file must equal what dd reads
# from the same sector of the image. A FIFO at the name is refused at once.
#   bash sector_files_test.sh path/to/glim2
set -euo pipefail
glim2=$(realpath "$1")
command -v tmux >/dev/null || { echo "skipped: tmux is not installed" >&2; exit 77; }

work=$(mktemp -d)
socket=glim2-files-$$
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$socket" "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  tmux_ capture-pane -p -t files 2>/dev/null | tail -3 >&2 || true
  exit 1
}
# Waits until the screen shows the text (tmux drops trailing blanks).
wait_for() {
  for _ in $(seq 100); do
    tmux_ capture-pane -p -t files 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
}

cd "$work"
head -c $((64 * 512)) /dev/urandom >disk.img
cp disk.img before.img
# The working directory of glim2 is $work: the names typed are relative to it.
tmux_ new-session -d -s files -x 80 -y 25 -c "$work" \
  "GLIM2_DRIVE_80=disk.img '$glim2'; echo \$? >exit-code; sleep 30"
# A build whose terminal reads no keys ends at once without showing a screen.
for _ in $(seq 100); do
  tmux_ capture-pane -p -t files 2>/dev/null | grep -qF "F2-" && break
  if [ -s exit-code ]; then echo "skipped: glim2 ended before reading a key (no terminal input)" >&2; exit 77; fi
  sleep 0.1
done
wait_for "F2-"

# Sector 1 with the default name, made from the sector of the first command.
tmux_ send-keys -t files C-PageDown
tmux_ send-keys -t files F2
wait_for "Сохранить в файл [1.sec]:"
tmux_ send-keys -t files Enter
# Sector 7 under a typed Russian name: the file system gets it in UTF-8.
tmux_ send-keys -t files F5
wait_for "Перейти на сектор:"
tmux_ send-keys -t files -l 7
tmux_ send-keys -t files Enter
tmux_ send-keys -t files F2
wait_for "Сохранить в файл [1.sec]:"
tmux_ send-keys -t files -l "сектор"
tmux_ send-keys -t files Enter
# A FIFO at the name: the save asks, as for any existing name, then refuses
# and says why; so does the load; neither waits for a writer.
mkfifo fifo.sec
tmux_ send-keys -t files F2
wait_for "Сохранить в файл [сектор.sec]:"
tmux_ send-keys -t files -l fifo
tmux_ send-keys -t files Enter
wait_for 'Файл "fifo.sec" уже существует. Перезаписать? [Y]:'
tmux_ send-keys -t files y
wait_for "Не обычный файл (устройство, канал или сокет): отказано"
tmux_ send-keys -t files C-F2
wait_for "Считать из файла [fifo.sec]:"
tmux_ send-keys -t files Enter
wait_for "Не обычный файл (устройство, канал или сокет): отказано"
tmux_ send-keys -t files F10
for _ in $(seq 100); do [ -s exit-code ] && break; sleep 0.1; done
[ "$(cat exit-code 2>/dev/null)" = 0 ] || fail "glim2 did not end with exit code 0"

for pair in "1 1.sec" "7 сектор.sec"; do
  set -- $pair
  [ -f "$2" ] || fail "no file $2"
  dd if=disk.img bs=512 skip="$1" count=1 status=none | cmp - "$2" || fail "$2 differs from sector $1"
done
[ -p fifo.sec ] || fail "fifo.sec is no longer a FIFO"
cmp disk.img before.img || fail "saving changed the image"
echo "ok"
