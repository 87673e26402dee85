# An image cut shorter while glim2 has it open, heard in a real terminal: the
# sectors past its new end are unreadable ones, not zeros nor holes. A search
# that reaches them rings twice (the read error, then the closing bell), a
# move to one rings once and says so on the prompt row.
. "$(dirname "$0")/terminal_lib.sh" "$1"

# 2048 sectors: data in the first ten, a hole after them; cut to 1024.
truncate -s 1M "$WORK/disk.img"
head -c 5120 /dev/urandom | tr -d 'n' | dd of="$WORK/disk.img" conv=notrunc status=none

bells() { expect_bells "$WORK/raw" "$@"; }

start_glim2_recorded 80x25 "$WORK/raw" 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_row 1 "Сектор: 00000000 из 00000800"
bells "start" 0
truncate -s 512K "$WORK/disk.img"

keys F7
wait_for "Строка для поиска"
keys -l "needle"
keys Enter
bells "F7 meeting the cut" 2
row 1 | grep -qE "Сектор: 000003[0-9A-F]{2}" || { echo "FAIL: the search did not stop before the cut: $(row 1)" >&2; exit 1; }

keys F5
wait_for "Перейти на сектор"
keys 1500 Enter
wait_row 1 "Сектор: 000005DC"
wait_row 24 "Ошибка чтения сектора"
bells "F5 past the cut" 1

keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code" >&2; exit 1; }
echo "an image cut while open: its lost sectors fail to read"
