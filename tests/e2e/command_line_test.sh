# The command line in a real terminal: a path as drive 80h (a file named
# without "/", one with it, a loop device), --help, and -r, which opens the
# drive read-only as GLIM2_READONLY=1 does: a write rings the bell and the
# image stays as it was, while the same keys without it write the sector.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
# A second image of 80 sectors, every byte 5Ah, to tell the two apart.
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\x5a" * 80 * 512)' "$WORK/other.img"

fail() {
  echo "FAIL: $*" >&2
  screen_text >&2
  exit 1
}

# open_as COMMAND SIZE: glim2 runs the command line and shows the image of
# SIZE sectors (eight hex digits), which tells which image it opened.
open_as() {
  start_glim2_fresh 80x25 "$1"
  wait_for " Сектор: 00000000 из $2"
}

for run in "disk.img:\"\$GLIM2\" disk.img:00000040" "other.img:\"\$GLIM2\" ./other.img:00000050" \
  "path-beats-variable:GLIM2_DRIVE_80=disk.img \"\$GLIM2\" \"\$PWD/other.img\":00000050"; do
  IFS=: read -r name command size <<<"$run"
  open_as "$command" "$size"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$name: exit code"
  wait_for "GLIM2_DRIVE_<hex>=<путь> - путь для устройства \$<hex>"
  expect_row 6 '        Файл или устройство - "glim2 disk.img", "glim2 /dev/sdb" (как HDD0)'
  expect_same_terminal "$name"
done

start_glim2_fresh 80x25 '"$GLIM2" --help'
[ "$(wait_exit)" = 0 ] || fail "--help: exit code"
wait_for "Вызов: glim2 <номер_устройства>"
expect_row 7 "GLIM2_DRIVE_<hex>"

# try_write COMMAND BELLS: F4, two hex digits over the first byte, Shift-F2
# with its two answers, F10; BELLS rang from Shift-F2 on (its two questions
# ring one each; a refused write rings once more).
try_write() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/out.bin" "$WORK/recording"
  BELLS_CHECKED=0
  start_glim2_recorded 80x25 "$WORK/out.bin" "$1"
  wait_for " Сектор: 00000000"
  keys F4 a b
  wait_for "*Сектор: 00000000"
  expect_bells "$WORK/out.bin" "$1: before Shift-F2" 0
  keys S-F2
  wait_for "Действительно сохранить изменения? [Y]:"
  keys y
  wait_for "Отменить запись? [N]:"
  keys n
  expect_bells "$WORK/out.bin" "$1: Shift-F2" "$2"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$1: exit code"
}

try_write '"$GLIM2" disk.img' 2
python3 - "$WORK/disk.img" "$WORK/original.img" <<'EOP'
import sys
got = open(sys.argv[1], "rb").read()
want = bytearray(open(sys.argv[2], "rb").read())
want[0] = 0xAB
if got != bytes(want):
    sys.exit("FAIL: the write without -r did not land as typed")
EOP
cp "$WORK/original.img" "$WORK/disk.img"

for command in '"$GLIM2" -r disk.img' '"$GLIM2" disk.img -r' 'GLIM2_READONLY=1 "$GLIM2" disk.img' \
  'GLIM2_DRIVE_80=disk.img "$GLIM2" -r'; do
  try_write "$command" 3
  cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "$command: the read-only image changed"
done

# A block device named by its path: a loop device over the second image.
if [ "$(id -u)" = 0 ] && command -v losetup >/dev/null 2>&1 &&
  loop=$(losetup --find --show "$WORK/other.img" 2>/dev/null); then
  trap 'losetup -d "$loop" 2>/dev/null; cleanup' EXIT
  open_as "\"\$GLIM2\" -r $loop" 00000050
  keys C-PageDown
  wait_for " Сектор: 00000001"
  expect_row 3 " 0000: 5A 5A 5A 5A"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "loop device: exit code"
  losetup -d "$loop"
  trap cleanup EXIT
else
  echo "loop device case skipped: it needs root and losetup" >&2
fi
echo "command line: ok"
