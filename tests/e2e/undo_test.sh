# The real glim2 and glim2-undo: sectors written in a terminal go into an
# undo file of the drive's own in the state folder (0600 in a 0700 folder),
# glim2-undo -n only lists, and glim2-undo puts the image back byte for byte;
# with the undo file on /dev/full nothing is written and standard error says why.
# As root, a mounted ext4 on a loop device: opened read-only, Shift-F2 refused
# with its reason, and a line about it on standard error at the end.
#   bash undo_test.sh path/to/glim2 path/to/glim2-undo
. "$(dirname "$0")/terminal_lib.sh" "$1"
UNDO=$(readlink -f "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }

make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
start_glim2 80x25 'XDG_STATE_HOME="$PWD/state" GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_for "Сектор: 00000000"
keys C-PageDown F4
wait_for "Сектор: 00000001"
keys -l "5A"
write_sector 00000001
keys F5
wait_for "Перейти на сектор:"
keys -l 40
keys Enter
wait_for "Сектор: 00000028"
keys -l "C3"
write_sector 00000028
keys F10
[ "$(wait_exit)" = 0 ] || fail "glim2's exit code"
cmp -s "$WORK/disk.img" "$WORK/original.img" && fail "nothing was written"
cp "$WORK/disk.img" "$WORK/edited.img"

undo_file=$WORK/state/glim2/$(printf '%s' "${WORK#/}/disk.img" | sed 's|/|-|g').undo
[ -f "$undo_file" ] || { ls -lR "$WORK/state" >&2; fail "no undo file at $undo_file"; }
[ "$(stat -c %a "$undo_file")" = 600 ] || fail "undo file mode $(stat -c %a "$undo_file")"
[ "$(stat -c %a "$WORK/state/glim2")" = 700 ] || fail "state folder mode"

listing=$("$UNDO" -n "$undo_file") || fail "glim2-undo -n exit code $?"
[ "$listing" = "Сектор \$00000028 будет восстановлен
Сектор \$00000001 будет восстановлен
Будет восстановлено секторов: 2, оставлено: 0" ] || fail "listing: $listing"
cmp -s "$WORK/disk.img" "$WORK/edited.img" || fail "glim2-undo -n changed the image"

"$UNDO" "$undo_file" >"$WORK/undo.out" || fail "glim2-undo exit code $?"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "the image is not the original again"
"$UNDO" "$undo_file" "$WORK/disk.img" >"$WORK/again.out" || fail "a second undo: exit code $?"
grep -qF "Восстановлено секторов: 0, оставлено: 0" "$WORK/again.out" || fail "a second undo did something"
set +e
"$UNDO" >/dev/null 2>"$WORK/usage.err"
[ $? = 2 ] || fail "glim2-undo without arguments"
set -e
grep -qF "Вызов: glim2-undo [-n] [-f] <файл_отмены> [<диск>]" "$WORK/usage.err" || fail "usage text"

# No undo record, no write: the reason on standard error when glim2 ends.
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 'GLIM2_UNDO=/dev/full GLIM2_DRIVE_80=disk.img "$GLIM2" 2>full.err'
wait_for "Сектор: 00000000"
keys F4
keys -l "99"
keys S-F2
wait_for "Действительно сохранить изменения? [Y]:"
keys y
wait_for "Отменить запись? [N]:"
keys n
wait_row 24 "F1-Помощь"
expect_row 1 "*Сектор: 00000000"
keys F10
[ "$(wait_exit)" = 0 ] || fail "glim2's exit code with /dev/full"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "written without its undo record"
grep -qxF "glim2: запись на диск не сделана: не удалось записать в /dev/full: No space left on device" \
  "$WORK/full.err" || fail "standard error with /dev/full: $(cat "$WORK/full.err")"

if [ "$(id -u)" != 0 ] || ! command -v mkfs.ext4 >/dev/null; then
  echo "undo files: ok (mounted device skipped: needs root and mkfs.ext4)"
  exit 0
fi
truncate -s 16M "$WORK/ext4.img"
mkfs.ext4 -q -F "$WORK/ext4.img"
loop=$(losetup --find --show "$WORK/ext4.img" 2>/dev/null) || { echo "undo files: ok (no loop device here)"; exit 0; }
mkdir "$WORK/mnt"
trap 'umount "$WORK/mnt" 2>/dev/null; losetup -d "$loop"; cleanup' EXIT
mount "$loop" "$WORK/mnt" 2>/dev/null || { echo "undo files: ok (ext4 cannot be mounted here)"; exit 0; }
head -c 1024 "$loop" >"$WORK/boot-before"
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 "XDG_STATE_HOME=\"\$PWD/state\" GLIM2_DRIVE_80='$loop' \"\$GLIM2\" 2>in-use.err"
wait_for "Сектор: 00000000"
keys F4
keys -l "77"
keys S-F2
wait_for "Действительно сохранить изменения? [Y]:"
keys y
wait_for "Отменить запись? [N]:"
keys n
wait_row 24 "Диск занят системой: запись запрещена"
keys PageUp
wait_row 24 "F1-Помощь"
keys F10
[ "$(wait_exit)" = 0 ] || fail "glim2's exit code on the mounted device"
head -c 1024 "$loop" | cmp -s - "$WORK/boot-before" || fail "the mounted device was written"
grep -qxF "glim2: $loop занят системой, поэтому открыт только для чтения" "$WORK/in-use.err" ||
  fail "standard error: $(cat "$WORK/in-use.err")"
echo "undo files and a drive in use: ok"
