# Russian text typed in character editing lands on the drive as code page
# 866 codes; a window below 80x25 shows a notice and keeps the keys typed.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
start_glim2 80x25 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_for "Сектор: 00000000"

keys C-PageDown F4 Tab
wait_for "Сектор: 00000001"
keys -l "иСбш"
wait_for "*Сектор: 00000001"
expect_row 3 " 0000: A8 91 A1 E8 - 01 01"
expect_row 3 "иСбш☺☺"
still_running                          # "и" and "С" are no F10 or Alt-X
write_sector 00000001

# The window shrinks: a notice; keys typed meanwhile wait and then act.
tmux_ resize-window -t 0 -x 70 -y 20
wait_for "Окно меньше 80x25"
keys F4 F8
sleep 0.3
screen_text | grep -qF "Сектор:" && { echo "FAIL: the screen was drawn into a small window" >&2; exit 1; }
tmux_ resize-window -t 0 -x 80 -y 25
wait_for "Win"
expect_row 1 " Сектор: 00000001"
expect_row 3 " 0000: A8 91 A1 E8"
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code" >&2; exit 1; }

python3 - "$WORK/disk.img" "$WORK/original.img" <<'EOP'
import sys
got = open(sys.argv[1], "rb").read()
want = bytearray(open(sys.argv[2], "rb").read())
want[512:516] = bytes([0xA8, 0x91, 0xA1, 0xE8])
if got != bytes(want):
    diff = [i for i in range(len(want)) if got[i] != want[i]]
    sys.exit(f"FAIL: image differs at {diff[:8]}")
EOP
echo "terminal editing: ok"
