# A search that meets a sector the drive cannot read, heard in a real
# terminal: the drive is an image whose second half fails to read, served by
# nbdkit's ddrescue filter and seen by glim2 as a file through nbdfuse, so the
# read errors are real ones of the kernel. The scan stops on the last sector
# it searched and rings twice (the error, then the closing bell), each bell a
# BEL byte of its own in the raw output of the pane.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in nbdkit nbdfuse fusermount3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: read error test skipped" >&2; exit 77; }
done
filters=$(nbdkit --dump-config | sed -n 's/^filterdir=//p')
[ -e "$filters/nbdkit-ddrescue-filter.so" ] || { echo "nbdkit has no ddrescue filter: read error test skipped" >&2; exit 77; }
[ -c /dev/fuse ] || { echo "no /dev/fuse: read error test skipped" >&2; exit 77; }

# 2048 sectors; 0-1023 read, 1024-2047 fail (a ddrescue map marks them bad).
truncate -s 1M "$WORK/disk.img"
cat >"$WORK/disk.map" <<'EOM'
# Mapfile
0x00000000 +
#      pos        size  status
0x00000000  0x00080000  +
0x00080000  0x00080000  -
EOM
mkdir "$WORK/mnt"
fuse_pid=
unmount() {
  tmux_ kill-server 2>/dev/null || true  # glim2 ends first, so the mount is not busy
  if [ -n "$fuse_pid" ]; then
    local i
    for i in $(seq 1 50); do fusermount3 -u "$WORK/mnt" 2>/dev/null && break; sleep 0.1; done
    mountpoint -q "$WORK/mnt" && fusermount3 -u -z "$WORK/mnt"
    wait "$fuse_pid" 2>/dev/null || true
  fi
  cleanup
}
trap unmount EXIT
nbdfuse -r "$WORK/mnt/disk.img" --command nbdkit -s --filter=ddrescue file file="$WORK/disk.img" \
  ddrescue-mapfile="$WORK/disk.map" 2>"$WORK/nbdfuse.log" &
fuse_pid=$!
for i in $(seq 1 100); do
  [ "$(stat -c %s "$WORK/mnt/disk.img" 2>/dev/null)" = 1048576 ] && break
  kill -0 "$fuse_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$(stat -c %s "$WORK/mnt/disk.img" 2>/dev/null)" != 1048576 ]; then
  echo "nbdfuse cannot mount here ($(head -c 300 "$WORK/nbdfuse.log")): read error test skipped" >&2
  exit 77
fi
# The fault is there for every reader, not only for glim2.
if dd if="$WORK/mnt/disk.img" of=/dev/null bs=512 skip=1024 count=1 status=none 2>/dev/null; then
  echo "FAIL: sector 1024 of the served image reads" >&2
  exit 1
fi

bells() { expect_bells "$WORK/raw" "$@"; }

start_glim2_recorded 80x25 "$WORK/raw" 'GLIM2_DRIVE_80=mnt/disk.img "$GLIM2"'
wait_row 1 "Сектор: 00000000 из 00000800"
bells "start" 0

# Blocks of 63 sectors from sector 1: the one of 1009-1071 fails, so the scan
# stops on 1008 (3F0h) with the cursor at offset 0.
keys F7
wait_for "Строка для поиска"
keys -l "needle"
keys Enter
wait_row 1 "Сектор: 000003F0"
expect_row 1 "Адрес 0000"
bells "F7 meeting a read error" 2

# Shift-F7 goes on from 3F1h: its first read fails at once; nothing moves.
keys S-F7
bells "Shift-F7 meeting the read error again" 2
expect_row 1 "Сектор: 000003F0"

# A move to an unreadable sector rings once and says so on the prompt row; a
# search from there reads nothing and stays.
keys F5
wait_for "Перейти на сектор"
keys 1024 Enter
wait_row 1 "Сектор: 00000400"
wait_row 24 "Ошибка чтения сектора"
bells "F5 to an unreadable sector" 1
keys S-F7
bells "Shift-F7 from an unreadable sector" 2
expect_row 1 "Сектор: 00000400"

keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code" >&2; exit 1; }
bells "leaving" 0
echo "read error during the search: heard twice, every time"
