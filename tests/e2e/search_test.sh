#!/usr/bin/env bash
# The drive search in a real terminal: the progress line moves while a large
# drive without a map of its holes is scanned, and says of how much; a key
# stops the scan, a text is found in UTF-16 with the window on it, and a
# Russian text typed in the other case is found stored as UTF-8. The same
# image as a sparse file: its holes are passed over, the text found at once.
#   bash tests/e2e/search_test.sh path/to/glim2
set -euo pipefail
glim2=$(realpath "$1")
for tool in tmux nbdkit; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: search e2e test skipped" >&2; exit 77; }
done

work=$(mktemp -d)
socket=glim2-search-$$
server=
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# 64 GiB of holes read fast but not instantly; the text lies far in.
image=$work/drive.img
truncate -s 64G "$image"
needle_sector=100000000  # 05F5E100h
printf 'N\0e\0e\0d\0l\0e\0' | dd of="$image" bs=512 seek=$needle_sector conv=notrunc status=none
utf8_sector=$((needle_sector + 1000))
printf 'Привет из exFAT' | dd of="$image" bs=512 seek=$utf8_sector conv=notrunc status=none

# nbdkit with its map hidden: every sector is read, holes too.
nbdkit -U "$work/nbd.sock" -f --exit-with-parent --filter=noextents file "$image" 2>>"$work/nbdkit.log" &
server=$!
for ((i = 0; i < 200; i++)); do [ -S "$work/nbd.sock" ] && break; sleep 0.05; done
[ -S "$work/nbd.sock" ] || { echo "nbdkit did not start" >&2; exit 1; }

tmux -L "$socket" new-session -d -x 80 -y 25 "GLIM2_DRIVE_80='nbd+unix:///?socket=$work/nbd.sock' $glim2; sleep 30"
screen() { tmux -L "$socket" capture-pane -p; }
wait_for() {  # text, seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "never saw: $1" >&2
  screen >&2
  return 1
}
progress() { screen | sed -n 24p | grep -oE '^ [0-9A-F]{8} \(' || true; }

# A build whose terminal console draws nothing cannot be tested here.
if ! wait_for "Сектор: 00000000" 10 2>/dev/null; then
  echo "glim2 drew no sector screen in tmux: search e2e test skipped" >&2
  exit 77
fi
tmux -L "$socket" send-keys F7
wait_for "Строка для поиска" 5
tmux -L "$socket" send-keys "needle" Enter
first="" second=""
for ((i = 0; i < 50; i++)); do
  first=$(progress)
  [ -n "$first" ] && break
  sleep 0.1
done
for ((i = 0; i < 50; i++)); do
  second=$(progress)
  [ -n "$second" ] && [ "$second" != "$first" ] && break
  sleep 0.1
done
if [ -z "$first" ] || [ "$second" = "$first" ]; then
  echo "the progress line did not move: '$first' '$second'" >&2
  screen >&2
  exit 1
fi
if ! screen | sed -n 24p | grep -qE '^ [0-9A-F]{8} \( *[0-9'"'"'.]+Мб\) из 08000000 \( 67'"'"'108\.86Мб\) [0-9]{1,2}%'; then
  echo "the progress line does not say of how much" >&2
  screen >&2
  exit 1
fi

# A key stops the scan and is dropped: the sector screen comes back on a sector
# before the text, and the key typed nothing.
tmux -L "$socket" send-keys x
wait_for "F7-Поиск..." 10
stopped=$(screen | grep -oE 'Сектор: [0-9A-F]{8}' | head -1)
stopped_hex=${stopped#Сектор: }
if (( 16#$stopped_hex == 0 || 16#$stopped_hex >= needle_sector )); then
  echo "the scan did not stop before the text: $stopped" >&2
  exit 1
fi

# From just before the text, Shift-F7 finds it in the UTF-16 reading.
tmux -L "$socket" send-keys F5
wait_for "Перейти на сектор" 5
tmux -L "$socket" send-keys "$((needle_sector - 100))" Enter
wait_for "Сектор: $(printf %08X $((needle_sector - 100)))" 5
tmux -L "$socket" send-keys S-F7
wait_for "Сектор: 05F5E100" 20
screen | head -1 | grep -q 'Uni' || { echo "the hit is not shown in the UTF-16 reading" >&2; screen >&2; exit 1; }

# F7 with Cyrillic typed at the terminal: the UTF-8 text in the UTF reading,
# each letter on the cell of its first byte and a blank on its second.
tmux -L "$socket" send-keys F7
wait_for "Строка для поиска" 5
tmux -L "$socket" send-keys "ПРИВЕТ ИЗ EXFAT" Enter
wait_for "Сектор: $(printf %08X $utf8_sector)" 20
screen | head -1 | grep -q 'UTF$' || { echo "the hit is not shown in the UTF-8 reading" >&2; screen >&2; exit 1; }
screen | sed -n 3p | grep -qF 'П р и в е т  и з' || { echo "the UTF-8 text is not shown" >&2; screen >&2; exit 1; }
screen | sed -n 4p | grep -qE '^ 0010: .{54}    exFAT' || { echo "the UTF-8 text does not go on" >&2; screen >&2; exit 1; }
tmux -L "$socket" send-keys F10

# The sparse file itself: nothing but the two texts holds data.
tmux -L "$socket" kill-server 2>/dev/null || true
socket=glim2-search-sparse-$$
tmux -L "$socket" new-session -d -x 80 -y 25 "GLIM2_DRIVE_80=$image $glim2; sleep 30"
wait_for "Сектор: 00000000" 10
tmux -L "$socket" send-keys F7
wait_for "Строка для поиска" 5
tmux -L "$socket" send-keys "needle" Enter
wait_for "Сектор: 05F5E100" 5
tmux -L "$socket" send-keys F10
echo "search e2e: progress $first -> $second, stopped at $stopped_hex, found at 05F5E100 and $(printf %08X $utf8_sector)"
