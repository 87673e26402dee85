# As root, an ext4 mounted through a loop device stacked on what glim2 is
# given: mount -o loop,offset of the image file, and mount -o offset of a loop
# device over it (the kernel stacks a second loop device on the first). The
# real glim2 opens it read-only: Shift-F2 is refused with its reason, a line
# on standard error says so at the end, and the image's partition table is
# unchanged. GLIM2_WRITE_IN_USE=1 writes it; unmounted, the idle loop device
# is written as any drive.
#   bash loop_in_use_test.sh path/to/glim2
. "$(dirname "$0")/terminal_lib.sh" "$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "loop devices in use: skipped, mounting needs root" >&2; exit 77; }
for tool in losetup mount sfdisk mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "loop devices in use: skipped, $tool is missing" >&2; exit 77; }
done

truncate -s 32M "$WORK/small.img"
echo 'start=2048, type=83' | sfdisk -q "$WORK/small.img"
mkfs.ext4 -q -F -E offset=1048576 "$WORK/small.img" 31M
mkdir "$WORK/mnt"
loop=
release() {
  tmux_ kill-server 2>/dev/null || true
  umount "$WORK/mnt" 2>/dev/null || umount -l "$WORK/mnt" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  cleanup
}
trap release EXIT

# run_glim2 DRIVE [ENVIRONMENT]: glim2 on DRIVE, 77 typed into sector 0 and
# Shift-F2 answered to write; standard error into run.err.
run_glim2() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/status"
  start_glim2 80x25 "XDG_STATE_HOME=\"\$PWD/state\" ${2:-} \"\$GLIM2\" '$1' 2>run.err"
  wait_for "Сектор: 00000000"
  keys F4
  keys -l "77"
  save_sector
}

first_byte() { head -c 1 "$WORK/small.img" | od -An -tx1 | tr -d ' \n'; }

expect_refused() {
  head -c 1048576 "$WORK/small.img" >"$WORK/table-before"
  run_glim2 "$1"
  wait_row 24 "Диск занят системой: запись запрещена"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$1: glim2's exit code"
  cmp -s -n 1048576 "$WORK/small.img" "$WORK/table-before" || fail "$1 was written"
  grep -qxF "glim2: $1 занят системой, поэтому открыт только для чтения" "$WORK/run.err" ||
    fail "$1: standard error: $(cat "$WORK/run.err")"
}

expect_written() {
  dd if=/dev/zero of="$WORK/small.img" bs=1 count=1 conv=notrunc status=none
  run_glim2 "$1" "${2:-}"
  wait_row 24 "F1-Помощь"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$1: glim2's exit code"
  [ "$(first_byte)" = 77 ] || fail "$1 ${2:-}: not written (first byte $(first_byte))"
  # The one line after a write names its undo file.
  [ -z "$(grep -v '^glim2: undo: .*; glim2-undo puts them back$' "$WORK/run.err")" ] ||
    fail "$1: standard error: $(cat "$WORK/run.err")"
  grep -q '^glim2: undo: ' "$WORK/run.err" || fail "$1: no undo file named after the write"
}

mount -t ext4 -o loop,offset=1048576 "$WORK/small.img" "$WORK/mnt" ||
  { echo "loop devices in use: skipped, mount -o loop cannot mount ext4 here" >&2; exit 77; }
expect_refused "$WORK/small.img"
expect_written "$WORK/small.img" GLIM2_WRITE_IN_USE=1
umount "$WORK/mnt"
# The kernel lets the loop device of a mount go some time after the umount.
for i in $(seq 1 "$WAIT_STEPS"); do [ -z "$(losetup -j "$WORK/small.img")" ] && break; sleep 0.05; done
[ -z "$(losetup -j "$WORK/small.img")" ] || fail "mount's loop device stayed: $(losetup -j "$WORK/small.img")"

loop=$(losetup --find --show "$WORK/small.img")
mount -t ext4 -o offset=1048576 "$loop" "$WORK/mnt"
expect_refused "$loop"
expect_refused "$WORK/small.img"
umount "$WORK/mnt"
expect_written "$loop"
echo "loop devices in use: ok"
