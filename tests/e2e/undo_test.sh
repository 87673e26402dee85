# The real glim2 and glim2-undo: sectors written in a terminal go into an
# undo file of the drive's own in the state folder (0600 in a 0700 folder),
# glim2-undo -n only lists (naming the drive and its size), and glim2-undo puts
# the image back byte for byte. Without its undo record nothing is written, and
# the prompt row (for a refused place) and standard error say why: an undo path
# that is no file (/dev/full, a FIFO, as root a block device and a link to
# one), a state folder open to others (as root, one of another user), an undo
# file that takes no more. glim2-undo refuses a file others may write unless
# -f, and writes the control bytes of a header's path escaped.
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

listing=$("$UNDO" -n "$undo_file" 2>"$WORK/listing.err") || fail "glim2-undo -n exit code $?"
[ "$listing" = "Сектор \$00000028 будет восстановлен
Сектор \$00000001 будет восстановлен
Будет восстановлено секторов: 2, оставлено: 0" ] || fail "listing: $listing"
cmp -s "$WORK/disk.img" "$WORK/edited.img" || fail "glim2-undo -n changed the image"
sectors=$(($(stat -c %s "$WORK/disk.img") / 512))
[ "$(cat "$WORK/listing.err")" = "glim2-undo: диск $WORK/disk.img, секторов: $sectors (0.03Мб)" ] ||
  fail "glim2-undo -n does not name the drive: $(cat "$WORK/listing.err")"

"$UNDO" "$undo_file" >"$WORK/undo.out" || fail "glim2-undo exit code $?"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "the image is not the original again"
"$UNDO" "$undo_file" "$WORK/disk.img" >"$WORK/again.out" || fail "a second undo: exit code $?"
grep -qF "Восстановлено секторов: 0, оставлено: 0" "$WORK/again.out" || fail "a second undo did something"
set +e
"$UNDO" >/dev/null 2>"$WORK/usage.err"
[ $? = 2 ] || fail "glim2-undo without arguments"
set -e
grep -qF "Вызов: glim2-undo [-n] [-f] <файл_отмены> [<диск>]" "$WORK/usage.err" || fail "usage text"

# try_write ENVIRONMENT ERRFILE NOTICE: glim2 on disk.img with the undo place
# the environment gives tries Shift-F2 on sector 0, which is refused for want
# of its record: NOTICE (or the help bar when empty) on the prompt row, the
# drive unchanged. Standard error goes to ERRFILE.
try_write() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/status"
  cp "$WORK/disk.img" "$WORK/before.img"
  start_glim2 80x25 "$1 GLIM2_DRIVE_80=disk.img \"\$GLIM2\" 2>'$2'"
  wait_for "Сектор: 00000000"
  keys F4
  keys -l "99"
  keys S-F2
  wait_for "Действительно сохранить изменения? [Y]:"
  keys y
  wait_for "Отменить запись? [N]:"
  keys n
  if [ -n "$3" ]; then
    wait_row 24 "$3"
    keys PageUp
  fi
  wait_row 24 "F1-Помощь"
  expect_row 1 "*Сектор: 00000000"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "glim2's exit code with $1"
  cmp -s "$WORK/disk.img" "$WORK/before.img" || fail "written without its undo record ($1)"
}
# refused_file PATH: GLIM2_UNDO=PATH, which is no regular file, is refused.
refused_file() {
  try_write "GLIM2_UNDO='$1'" "$WORK/refused.err" "Файл отмены не обычный файл: запись запрещена"
  grep -qxF "glim2: запись на диск не сделана: файл отмены $1 не обычный файл" "$WORK/refused.err" ||
    fail "standard error with $1: $(cat "$WORK/refused.err")"
}

refused_file /dev/full
mkfifo "$WORK/fifo"
refused_file "$WORK/fifo"

# A state folder that others may write is not glim2's own.
mkdir -p "$WORK/open-state/glim2"
chmod 0777 "$WORK/open-state/glim2"
try_write 'XDG_STATE_HOME="$PWD/open-state"' "$WORK/open.err" \
  "Папка файлов отмены открыта другим пользователям для записи: запись запрещена"
grep -qxF "glim2: запись на диск не сделана: папка файлов отмены $WORK/open-state/glim2 открыта другим пользователям для записи" \
  "$WORK/open.err" || fail "standard error with an open folder: $(cat "$WORK/open.err")"
[ -z "$(ls -A "$WORK/open-state/glim2")" ] || fail "a file was made in the open folder"

# A regular undo file whose append fails (past the file size limit; the
# drive's sector 0 is still below it): no record, no write, and the reason.
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 'GLIM2_UNDO=limited.undo GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_for "Сектор: 00000000"
keys F4
keys -l "5A"
write_sector 00000000
keys F10
[ "$(wait_exit)" = 0 ] || fail "glim2's exit code before the file size limit"
[ "$(stat -c %s "$WORK/limited.undo")" -gt 512 ] || fail "the undo file holds no record"
try_write 'trap "" XFSZ; ulimit -f 1; GLIM2_UNDO=limited.undo' "$WORK/limited.err" ""
grep -qxF "glim2: запись на диск не сделана: не удалось записать в limited.undo: File too large" \
  "$WORK/limited.err" || fail "standard error past the file size limit: $(cat "$WORK/limited.err")"

# glim2-undo and an undo file others may write: refused, then taken with -f.
cmp -s "$WORK/disk.img" "$WORK/original.img" && fail "sector 0 was not written"
chmod 0666 "$WORK/limited.undo"
set +e
"$UNDO" "$WORK/limited.undo" >"$WORK/open.out" 2>"$WORK/open-undo.err"
[ $? = 2 ] || fail "glim2-undo on an undo file open to all: exit code"
set -e
grep -qxF "glim2-undo: файл отмены $WORK/limited.undo открыт другим пользователям для записи; ничего не записано (-f: восстановить всё равно)" \
  "$WORK/open-undo.err" || fail "glim2-undo on an undo file open to all: $(cat "$WORK/open-undo.err")"
cmp -s "$WORK/disk.img" "$WORK/original.img" && fail "glim2-undo restored from an undo file open to all"
"$UNDO" -f "$WORK/limited.undo" >"$WORK/forced.out" 2>"$WORK/forced.err" || fail "glim2-undo -f: exit code $?"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "glim2-undo -f did not restore"
# A FIFO named as the undo file is refused at once, never waited on.
set +e
timeout 10 "$UNDO" "$WORK/fifo" >/dev/null 2>"$WORK/fifo-undo.err"
code=$?
set -e
[ "$code" = 2 ] || fail "glim2-undo on a FIFO: exit code $code"
grep -qxF "glim2-undo: $WORK/fifo не файл отмены glim2; ничего не записано" "$WORK/fifo-undo.err" ||
  fail "glim2-undo on a FIFO: $(cat "$WORK/fifo-undo.err")"

# A drive whose path holds control bytes: glim2-undo writes them escaped,
# in its bytes and so on the terminal (the pane keeps its title).
escaped_name=$(printf 'e\033]0;x\a\033[2J.img')
cp "$WORK/original.img" "$WORK/$escaped_name"
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 'GLIM2_UNDO=escaped.undo GLIM2_DRIVE_80="$(printf "e\033]0;x\a\033[2J.img")" "$GLIM2"'
wait_for "Сектор: 00000000"
keys F4
keys -l "5A"
write_sector 00000000
keys F10
[ "$(wait_exit)" = 0 ] || fail "glim2's exit code on the drive with control bytes in its name"
"$UNDO" -n "$WORK/escaped.undo" >"$WORK/escaped.out" 2>"$WORK/escaped.err" || fail "glim2-undo -n: exit code $?"
grep -qxF "glim2-undo: диск $WORK/e\\x1b]0;x\\x07\\x1b[2J.img, секторов: $sectors (0.03Мб)" "$WORK/escaped.err" ||
  fail "the drive's path is not escaped: $(od -c "$WORK/escaped.err")"
if LC_ALL=C tr -d '\n' <"$WORK/escaped.err" | LC_ALL=C grep -q '[[:cntrl:]]' ||
  LC_ALL=C tr -d '\n' <"$WORK/escaped.out" | LC_ALL=C grep -q '[[:cntrl:]]'; then
  fail "control bytes in glim2-undo's output: $(od -c "$WORK/escaped.err" "$WORK/escaped.out")"
fi
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2_recorded 80x25 "$WORK/escaped.raw" "'$UNDO' -n escaped.undo"
title_before=$(tmux_ display -p -t 0 '#{pane_title}')
wait_exit >/dev/null
wait_for "x1b[2J.img"
[ "$(tmux_ display -p -t 0 '#{pane_title}')" = "$title_before" ] || fail "glim2-undo retitled the terminal"
LC_ALL=C grep -q $'\033' "$WORK/escaped.raw" && fail "an escape byte reached the terminal"

if [ "$(id -u)" != 0 ]; then
  echo "undo files: ok (devices, other users' folders and a mounted device skipped: need root)"
  exit 0
fi

# A state folder of another user.
mkdir -p "$WORK/foreign-state/glim2"
chown 65534:65534 "$WORK/foreign-state/glim2"
try_write 'XDG_STATE_HOME="$PWD/foreign-state"' "$WORK/foreign.err" \
  "Папка файлов отмены принадлежит другому пользователю: запись запрещена"
grep -qxF "glim2: запись на диск не сделана: папка файлов отмены $WORK/foreign-state/glim2 принадлежит другому пользователю" \
  "$WORK/foreign.err" || fail "standard error with a folder of another user: $(cat "$WORK/foreign.err")"
[ -z "$(ls -A "$WORK/foreign-state/glim2")" ] || fail "a file was made in the folder of another user"

# A block device, and a link to one, over a scratch file that must stay as it is.
truncate -s 1M "$WORK/scratch.img"
scratch_sum=$(sha256sum <"$WORK/scratch.img")
if undo_loop=$(losetup --find --show "$WORK/scratch.img" 2>/dev/null); then
  trap 'losetup -d "$undo_loop" 2>/dev/null; cleanup' EXIT
  ln -s "$undo_loop" "$WORK/device-link"
  refused_file "$undo_loop"
  refused_file "$WORK/device-link"
  losetup -d "$undo_loop"
  trap cleanup EXIT
  [ "$(sha256sum <"$WORK/scratch.img")" = "$scratch_sum" ] || fail "the block device took a header or a record"
else
  echo "undo files: a block device as the undo file skipped (no loop device here)"
fi

if ! command -v mkfs.ext4 >/dev/null; then
  echo "undo files: ok (mounted device skipped: needs mkfs.ext4)"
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
