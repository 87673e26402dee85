# Every bell glim2 rings reaches the terminal as a BEL byte of its own, counted
# in the raw output of the pane: the bell of a byte value that is no number
# and the closing bell of the search, the two questions of Shift-F2 and the
# bell of a failed write, also when the keys are typed ahead, and the bells
# still waiting when glim2 is left.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"

bells() { expect_bells "$WORK/raw" "$@"; }

go_to() {
  keys F5
  wait_for "Перейти на сектор"
  keys "$1" Enter
  wait_row 1 "Сектор: $(printf %08X "$1")"
}

# search TEXT: F7, the text, Enter.
search() {
  keys F7
  wait_for "Строка для поиска"
  keys -l "$1"
  keys Enter
}

start_glim2_recorded 80x25 "$WORK/raw" 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_row 1 "Сектор: 00000000"
bells "start" 0

# On the last sector the search reads nothing: the bell of "zz", then the
# closing bell; the cursor goes to offset 0.
go_to 63
keys F4 Right Right
wait_row 1 "Адрес 0001"
search '!zz'
wait_row 1 "Адрес 0000"
expect_row 1 "Сектор: 0000003F"
bells "F7 !zz on the last sector" 2

# Three values that are no numbers, then a scan to the end of the drive.
go_to 0
search '!zz|!qq|!ww'
wait_row 1 "Сектор: 0000003F"
bells "F7 !zz|!qq|!ww" 4

# Shift-F2 asks twice, each question with its bell; typed ahead, the answers
# come before the bells have sounded, and every bell still sounds.
keys 4 1
wait_for "*Сектор: 0000003F"
keys S-F2 Enter
wait_row 24 "F1-Помощь"
bells "Shift-F2, Enter to the first question" 1
keys S-F2 y Enter
wait_row 24 "F1-Помощь"
bells "Shift-F2, y, Enter to the second question" 2
keys S-F2 y n
wait_for " Сектор: 0000003F"
bells "Shift-F2, y, n" 2

# Typed ahead up to F10: the bells still waiting sound before glim2 ends.
keys F7 && keys -l '!zz|!qq|!ww' && keys Enter F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code" >&2; exit 1; }
bells "F7 !zz|!qq|!ww and F10 typed ahead" 4

python3 - "$WORK/disk.img" "$WORK/original.img" <<'EOP'
import sys
got = open(sys.argv[1], "rb").read()
want = bytearray(open(sys.argv[2], "rb").read())
want[63 * 512] = 0x41
if got != bytes(want):
    sys.exit("FAIL: the image is not the one with the byte written")
EOP
cp "$WORK/disk.img" "$WORK/original.img"

# A write the drive refuses rings a third bell after the two questions.
tmux_ kill-server
rm -f "$WORK/status" "$WORK/recording" "$WORK/raw"
BELLS_CHECKED=0
start_glim2_recorded 80x25 "$WORK/raw" 'GLIM2_READONLY=1 GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_row 1 "Сектор: 00000000"
keys F4 7 7
wait_for "*Сектор: 00000000"
keys S-F2 y n
# The refusal's reason stands on the prompt row until the next key.
wait_row 24 "Диск открыт только для чтения"
expect_row 1 "*Сектор: 00000000"
bells "Shift-F2 on a read-only drive" 3
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code on the read-only drive" >&2; exit 1; }
bells "leaving the read-only drive" 0
cmp -s "$WORK/disk.img" "$WORK/original.img" || { echo "FAIL: the read-only drive changed" >&2; exit 1; }
echo "bells: every one heard"
